// A stylelint rule: below a class, an element may be picked by its type only inside :where(), where it
// adds no weight. A type selector with weight under a class (".block p") outranks the element's own
// class (".notice"), which is how a block's modifier silently loses.
import stylelint from "stylelint";
import parser from "postcss-selector-parser";

const ruleName = "quelmarin/no-weighted-type";
const messages = stylelint.utils.ruleMessages(ruleName, {
  rejected: (selector, type) => `Pick "${type}" in "${selector}" by a class, or wrap it in :where()`,
});

function rule(enabled) {
  return (root, result) => {
    if (!enabled) return;
    root.walkRules((node) => {
      if (node.parent?.type === "atrule" && /keyframes$/i.test(node.parent.name)) return;
      parser((selectors) => {
        selectors.each((selector) => {
          let underClass = false;
          for (const part of selector.nodes) {
            if (part.type === "class") underClass = true;
            if (part.type === "tag" && underClass) {
              stylelint.utils.report({ ruleName, result, node, message: messages.rejected(selector.toString().trim(), part.value) });
              return;
            }
          }
        });
      }).processSync(node.selector);
    });
  };
}

rule.ruleName = ruleName;
rule.messages = messages;
export default stylelint.createPlugin(ruleName, rule);
