import type { Reporter, TestModule } from "vitest/node";

/** Ends the run with one plain "N passed, N failed" line, which CI reads to count the tests. */
export default class CountReporter implements Reporter {
  onTestRunEnd(modules: ReadonlyArray<TestModule>): void {
    let passed = 0;
    let failed = 0;
    let skipped = 0;
    for (const module of modules) {
      for (const test of module.children.allTests()) {
        const state = test.result().state;
        if (state === "passed") passed++;
        else if (state === "failed") failed++;
        else skipped++;
      }
    }
    const tail = skipped > 0 ? `, ${skipped} skipped` : "";
    process.stdout.write(`\nweb: ${passed} passed, ${failed} failed${tail}\n`);
  }
}
