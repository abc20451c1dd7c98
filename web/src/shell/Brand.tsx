import logo from "../assets/launcher-logo.png";

export function Brand() {
  return (
    <div className="brand">
      <img className="brand__logo" src={logo} alt="QUELMARIN Launcher" width={80} height={80} />
    </div>
  );
}
