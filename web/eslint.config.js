// The page's static checks (CTest label `lint`): the TypeScript rules, the rules of React hooks,
// the one door to the core (only commands.ts calls the bridge's command function) and the one
// button element (only controls/Button.tsx renders `<button>`).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const ONE_DOOR = {
  selector: "ImportSpecifier[imported.name='invokeCommand']",
  message: "Call the core through `call` of commands.ts.",
};

const ONE_BUTTON = {
  selector: "JSXOpeningElement[name.name='button']",
  message: "Use the Button of controls/Button.tsx, whose variants carry the looks.",
};

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    files: ["src/**/*.{ts,tsx}", "vite.config.ts"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "no-restricted-syntax": ["error", ONE_DOOR, ONE_BUTTON],
    },
  },
  {
    files: ["src/**/*.test.tsx", "src/controls/Button.tsx"],
    rules: { "no-restricted-syntax": ["error", ONE_DOOR] },
  },
  {
    files: ["src/commands.ts"],
    rules: { "no-restricted-syntax": "off" },
  },
  {
    files: ["e2e/**/*.mjs"],
    extends: [js.configs.recommended],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
