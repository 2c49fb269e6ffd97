// Dev-only: writes tests/ui/fixtures/m3_schemes.json, the role colours our theme must
// reproduce, from the reference colour library. Not run by CI.
//
//   mkdir /tmp/m3 && cd /tmp/m3 && npm install @material/material-color-utilities@0.3.0
//   node tools/dev/m3-golden.mjs /tmp/m3/node_modules/@material/material-color-utilities \
//     > tests/ui/fixtures/m3_schemes.json
//
// 0.3.0 because 0.4.0's modules do not load in Node 20. Neutral palettes are built at
// chroma 0, as the theme does: surfaces and outlines are pure greys, untinted by the seed.
import path from 'node:path';

if (process.argv.length !== 3) {
  process.stderr.write('usage: m3-golden.mjs <folder of @material/material-color-utilities 0.3.0>\n');
  process.exit(2);
}
const load = (file) => import(path.resolve(process.argv[2], file));
const m3 = await load('index.js');
const { Variant } = await load('dynamiccolor/variant.js');
const { DynamicScheme, Hct, MaterialDynamicColors, TonalPalette, sanitizeDegreesDouble } = m3;

const seeds = [0xff2e9aa5, 0xffe91e63, 0xff808080, 0xff000000, 0xffff0000];
const roles = Object.keys(MaterialDynamicColors).filter(
  (name) => MaterialDynamicColors[name]?.constructor?.name === 'DynamicColor' && !name.endsWith('PaletteKeyColor'));

const hex = (argb) => '#' + (argb >>> 0).toString(16).padStart(8, '0');

function scheme(seed, isDark) {
  const source = Hct.fromInt(seed);
  return new DynamicScheme({
    sourceColorArgb: seed,
    variant: Variant.TONAL_SPOT,
    contrastLevel: 0.0,
    isDark,
    primaryPalette: TonalPalette.fromHueAndChroma(source.hue, 36.0),
    secondaryPalette: TonalPalette.fromHueAndChroma(source.hue, 16.0),
    tertiaryPalette: TonalPalette.fromHueAndChroma(sanitizeDegreesDouble(source.hue + 60.0), 24.0),
    neutralPalette: TonalPalette.fromHueAndChroma(source.hue, 0.0),
    neutralVariantPalette: TonalPalette.fromHueAndChroma(source.hue, 0.0),
  });
}

function roleColours(s) {
  return Object.fromEntries(roles.map((name) => [name, hex(MaterialDynamicColors[name].getArgb(s))]));
}

const out = seeds.map((seed) => ({
  seed: hex(seed),
  light: roleColours(scheme(seed, false)),
  dark: roleColours(scheme(seed, true)),
}));
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
