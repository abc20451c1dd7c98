// A stylelint rule: below a class, no element is picked by its type, not even inside :where().
// Every styled element carries its own class; ".block p" (or ".block :where(p)") styles whatever
// paragraph a block happens to hold, and with weight it outranks the element's own class, which is
// how a block's modifier silently loses. Element defaults pick types with no class above them.
import stylelint from "stylelint";
import parser from "postcss-selector-parser";

const ruleName = "quelmarin/no-type-under-class";
const messages = stylelint.utils.ruleMessages(ruleName, {
  rejected: (selector, type) => `Give the "${type}" in "${selector}" a class of its own`,
});

/** The first type selector that follows a class in `selector`, reading it left to right (the
 * arguments of :where(), :is() and :not() included), or null. */
export function typeUnderClass(selector) {
  let underClass = false;
  let found = null;
  selector.walk((node) => {
    if (found) return false;
    if (node.type === "class") underClass = true;
    if (node.type === "tag" && underClass) found = node.value;
    return undefined;
  });
  return found;
}

function rule(enabled) {
  return (root, result) => {
    if (!enabled) return;
    root.walkRules((node) => {
      if (node.parent?.type === "atrule" && /keyframes$/i.test(node.parent.name)) return;
      parser((selectors) => {
        selectors.each((selector) => {
          const type = typeUnderClass(selector);
          if (type) stylelint.utils.report({ ruleName, result, node, message: messages.rejected(selector.toString().trim(), type) });
        });
      }).processSync(node.selector);
    });
  };
}

rule.ruleName = ruleName;
rule.messages = messages;
export default stylelint.createPlugin(ruleName, rule);
