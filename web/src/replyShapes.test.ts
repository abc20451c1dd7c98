// The core's sample replies (one per command, every field filled in, written by the core's own
// tests to tests/fixtures/reply-samples.json) held against the page's types by the TypeScript
// compiler: a field the page's type names must be there with its type, and a field the core sends
// must be known to the page. Replies the page checks at run time go through those checks too.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { checkLauncherProfile } from "./profile/launcherProfile";
import { validateNews } from "./news/newsFeed";

const here = dirname(fileURLToPath(import.meta.url));
const samples = JSON.parse(readFileSync(join(here, "../../tests/fixtures/reply-samples.json"), "utf8")) as Record<
  string,
  unknown
>;

// Replies typed `unknown` in the command map because the page checks them field by field: the
// sample is held against the type the check gives them. They pass the backend's document on, so
// fields the backend may leave out stay optional.
const checkedTypes: Record<string, string> = {
  launcher_profile: "LauncherProfile",
  launcher_news: "NewsPost[]",
};

function sampleSource(entries: [string, unknown][]): string {
  const lines = [
    'import type { CommandName, Commands } from "./commands";',
    'import type { LauncherProfile } from "./profile/launcherProfile";',
    'import type { NewsPost } from "./news/newsFeed";',
    // Every optional field made required: the core's samples carry all that a reply can hold.
    "type Full<T> = T extends readonly (infer E)[] ? Full<E>[] : T extends object ? { [K in keyof T]-?: Full<T[K]> } : T;",
    `export const names = { ${entries.map(([name]) => `${JSON.stringify(name)}: 0`).join(", ")} } satisfies Record<CommandName, 0>;`,
  ];
  entries.forEach(([name, sample], index) => {
    const type = checkedTypes[name] ?? `Full<Commands[${JSON.stringify(name)}]["reply"]>`;
    lines.push(`export const sample${index} = ${JSON.stringify(sample)} satisfies ${type};`);
  });
  return lines.join("\n") + "\n";
}

// Compiles the samples against the page's sources; returns the compiler's complaints about them.
function typeErrors(source: string): string[] {
  const file = join(here, "__reply_samples__.ts");
  const options: ts.CompilerOptions = {
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    jsx: ts.JsxEmit.ReactJSX,
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    lib: ["lib.es2023.d.ts", "lib.dom.d.ts"],
    types: [],
  };
  const host = ts.createCompilerHost(options);
  const getSourceFile = host.getSourceFile.bind(host);
  host.getSourceFile = (name, language, ...rest) =>
    name === file ? ts.createSourceFile(name, source, language) : getSourceFile(name, language, ...rest);
  const fileExists = host.fileExists.bind(host);
  host.fileExists = (name) => name === file || fileExists(name);
  const program = ts.createProgram([file], options, host);
  const checked = program.getSourceFile(file)!;
  return [...program.getSyntacticDiagnostics(checked), ...program.getSemanticDiagnostics(checked)].map((diagnostic) => {
    const text = ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n");
    const line =
      diagnostic.start === undefined
        ? ""
        : source.split("\n")[checked.getLineAndCharacterOfPosition(diagnostic.start).line];
    return `${text}\n  in: ${line.slice(0, 160)}`;
  });
}

describe("the core's replies", () => {
  it("match the page's types field by field, for every command", { timeout: 60_000 }, () => {
    expect(typeErrors(sampleSource(Object.entries(samples)))).toEqual([]);
  });

  it("are refused where a field drifts", { timeout: 60_000 }, () => {
    const drifted = structuredClone(samples) as Record<string, Record<string, unknown>>;
    delete drifted.update_status.verifiedBytes;
    drifted.server_status.players = 3;
    drifted.launcher_settings.memoryGb = "4";
    const errors = typeErrors(sampleSource(Object.entries(drifted)));
    expect(errors).toHaveLength(3);
    expect(errors.join("\n")).toMatch(/Property '"?verifiedBytes"?' is missing/);
    expect(errors.join("\n")).toMatch(/'"players"' does not exist/);
    expect(errors.join("\n")).toMatch(/Type 'string' is not assignable to type 'number'.*\n.*"memoryGb":"4"/);
  });

  it("pass the page's own checks where the page checks them", () => {
    const profile = samples.launcher_profile as { profile: { platformUserId: string } };
    expect(checkLauncherProfile(profile, profile.profile.platformUserId)).toBe(profile);
    expect(validateNews(samples.launcher_news)).toBe(samples.launcher_news);
  });
});
