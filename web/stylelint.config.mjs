// The style sheet's static checks (CTest label `lint`). Selectors stay light so that the cascade
// layers, not weight, decide what wins: at most two classes' weight, no element picked by its type
// under a class (every styled element has a class of its own; types only in element defaults), and
// no !important. A pseudo-element adds no weight to count.
export default {
  plugins: ["./stylelint/no-type-under-class.mjs"],
  rules: {
    "quelmarin/no-type-under-class": true,
    "selector-max-specificity": ["0,2,0", { ignoreSelectors: ["::before", "::after"] }],
    "declaration-no-important": true,
    "color-no-invalid-hex": true,
    "color-named": "never",
  },
};
