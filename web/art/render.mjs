// Renders the page's pictures from their sources in art/ into src/assets/, with the Debian
// Chromium through playwright-core. The rendered files are committed: the build never renders.
//   node art/render.mjs
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const assets = join(here, "..", "src", "assets");

const PICTURES = [
  { source: "launcher-logo.svg", out: "launcher-logo.png", size: [300, 300] },
  { source: "industrial-city.svg", out: "industrial-city.jpg", size: [1500, 844], jpeg: true },
  { source: "mods/iris.svg", out: "mods/iris.png", size: [256, 256] },
  { source: "mods/horizons.svg", out: "mods/horizons.png", size: [1025, 1025] },
  { source: "mods/rain.svg", out: "mods/rain.png", size: [512, 512] },
  { source: "mods/skins.svg", out: "mods/skins.png", size: [512, 512] },
  { source: "mods/sound.svg", out: "mods/sound.png", size: [256, 256] },
  { source: "mods/worldedit.svg", out: "mods/worldedit.png", size: [100, 100] },
  { source: "mods/replay.svg", out: "mods/replay.png", size: [164, 164] },
];

const GLYPH_COLOURS = {
  idle: { a: "#b6aba0", b: "#7d6f63", c: "#f1e9de" },
  active: { a: "#ffc078", b: "#b58b60", c: "#ffe2bd" },
};

/** The grids of glyphs.txt as SVG documents, one square per pixel. */
function glyphSources() {
  const lines = readFileSync(join(here, "glyphs.txt"), "utf8").split("\n");
  const glyphs = [];
  for (let i = 0; i < lines.length; i++) {
    if (!/^[a-z]{1,15}$/.test(lines[i])) continue; // names are shorter than a row
    const rows = lines.slice(i + 1, i + 17);
    if (rows.length !== 16 || rows.some((row) => row.length !== 16)) throw new Error(`glyph ${lines[i]} is not 16 x 16`);
    for (const [form, colours] of Object.entries(GLYPH_COLOURS)) {
      const rects = rows.flatMap((row, y) =>
        [...row].flatMap((cell, x) =>
          colours[cell] ? [`<rect x="${x}" y="${y}" width="1" height="1" fill="${colours[cell]}"/>`] : [],
        ),
      );
      const svg =
        `<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16" ` +
        `shape-rendering="crispEdges">${rects.join("")}</svg>`;
      glyphs.push({ svg, out: `glyphs/${lines[i]}${form === "active" ? "-active" : ""}.png`, size: [16, 16] });
    }
  }
  return glyphs;
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--force-color-profile=srgb"],
});
try {
  const jobs = [
    ...PICTURES.map((p) => ({ ...p, svg: readFileSync(join(here, p.source), "utf8") })),
    ...glyphSources(),
  ];
  for (const job of jobs) {
    const [width, height] = job.size;
    const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
    await page.setContent(
      `<!doctype html><style>html,body{margin:0;background:transparent}svg{display:block}</style>${job.svg}`,
    );
    const target = join(assets, job.out);
    mkdirSync(dirname(target), { recursive: true });
    const bytes = await page.screenshot(
      job.jpeg ? { type: "jpeg", quality: 88 } : { type: "png", omitBackground: true },
    );
    writeFileSync(target, bytes);
    await page.close();
    console.log(`${job.out} ${width}x${height} ${bytes.length} bytes`);
  }
} finally {
  await browser.close();
}
