// The style sheet's static checks (CTest label `lint`). Selectors stay light so that the cascade
// layers, not weight, decide what wins: at most two classes' weight, no element picked by type with
// weight under a class (only inside :where()), and no !important. A pseudo-element adds no weight to count.
export default {
  plugins: ["./stylelint/no-weighted-type.mjs"],
  rules: {
    "quelmarin/no-weighted-type": true,
    "selector-max-specificity": ["0,2,0", { ignoreSelectors: ["::before", "::after"] }],
        "declaration-no-important": true,
    "color-no-invalid-hex": true,
    "color-named": "never",
  },
};
