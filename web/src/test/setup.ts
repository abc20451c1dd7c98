import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  delete window.__QM_HOST__;
  delete window.__QM_IN_HOST__;
  window.localStorage.clear();
  window.sessionStorage.clear();
});
