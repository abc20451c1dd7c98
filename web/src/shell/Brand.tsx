import logo from "../assets/launcher-logo.png";

export function Brand() {
  return (
    <div className="brand">
      <img src={logo} alt="QUELMARIN Launcher" width={80} height={80} />
    </div>
  );
}
