import { createRoot } from "react-dom/client";
import "./styles/fonts.css";
import "./styles/index.css";
// Making the session store clears the keys of earlier versions before anything renders.
import "./session/sessionStore";
import { AppShell } from "./shell/AppShell";

createRoot(document.getElementById("root")!).render(<AppShell />);
