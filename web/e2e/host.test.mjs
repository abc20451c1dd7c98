// The host's own end: however a test ends it, by closing its input or by a signal (a runner that
// stops, a time limit), it leaves nothing in the temporary folder it was given, its scripted
// backend's certificate authority included, and no game running in the folder the test removes.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import {
  cleanEnvironment,
  ending,
  listening,
  openLauncher,
  required,
  signIn,
  startGame,
  until,
} from "./harness.mjs";

for (const end of ["input closed", "SIGTERM", "SIGINT", "SIGHUP"]) {
  test(`the host ended by ${end} removes its temporary files`, async () => {
    const home = mkdtempSync(join(tmpdir(), "qm-e2e-home-"));
    const tmp = mkdtempSync(join(tmpdir(), "qm-e2e-tmp-"));
    let child;
    try {
      child = spawn(required("QM_E2E_HOST"), [`--home=${home}`, `--fake-java=${required("QM_FAKE_JAVA")}`], {
        stdio: ["pipe", "pipe", "inherit"],
        env: { ...cleanEnvironment(), TMPDIR: tmp },
      });
      const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
      const first = await listening(child, exited);
      assert.ok(JSON.parse(first).control, first);
      // The certificate authority the signal must not leave behind.
      assert.notDeepEqual(readdirSync(tmp), []);
      if (end === "input closed") child.stdin.end();
      else child.kill(end);
      assert.deepEqual(await ending(child, exited), { code: 0, signal: null });
      assert.deepEqual(readdirSync(tmp), []);
    } finally {
      // A host that did not end must not keep the test's process alive.
      if (child && child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      rmSync(home, { recursive: true, force: true });
      rmSync(tmp, { recursive: true, force: true });
    }
  });
}

/** Whether the process `pid` runs `program`; an ended one (a zombie too) runs nothing. */
function runs(pid, program) {
  try {
    return readlinkSync(`/proc/${pid}/exe`) === program;
  } catch {
    return false;
  }
}

test("the host ended by SIGTERM while its game runs ends the game first", async () => {
  const launcher = await openLauncher();
  const { host } = launcher;
  try {
    await signIn(launcher);
    await startGame(launcher);
    // The fake game writes its id once it runs, then waits for a finish that never comes.
    const record = join(host.home, "data", "Quelmarin", "fake-java", "out", "pid");
    await until(() => existsSync(record), "the game's id");
    const game = Number(readFileSync(record, "utf8"));
    const program = readlinkSync(`/proc/${game}/exe`);
    assert.deepEqual(await host.kill("SIGTERM"), { code: 0, signal: null });
    assert.equal(runs(game, program), false, "the game outlived the host");
  } finally {
    await launcher.finish();
  }
});
