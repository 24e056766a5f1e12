import logoUrl from "../../assets/olva-logo-1.svg";

/** The product wordmark, served from the embedded page files. */
export const LOGO_URL: string = logoUrl;

const WIDTH = 30;
const HEIGHT = 20;

// A soft light-to-dark sheen laid over each flag.
const SHADING =
  '<defs><linearGradient id="s" x1="0" y1="0" x2="1" y2="1">' +
  '<stop offset="0" stop-color="#fff" stop-opacity="0.28"/>' +
  '<stop offset="0.5" stop-color="#fff" stop-opacity="0"/>' +
  '<stop offset="1" stop-color="#000" stop-opacity="0.14"/>' +
  "</linearGradient></defs>";

function flagDataUrl(body: string): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH}" height="${HEIGHT}" viewBox="0 0 ${WIDTH} ${HEIGHT}">` +
    `${SHADING}${body}<rect width="${WIDTH}" height="${HEIGHT}" fill="url(#s)"/></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

const round = (value: number) => Math.round(value * 100) / 100;

/** A five-pointed star centred on (cx, cy), one point straight up. */
function starPoints(cx: number, cy: number, outer: number): string {
  const inner = outer * 0.382;
  const points: string[] = [];
  for (let i = 0; i < 10; i += 1) {
    const radius = i % 2 === 0 ? outer : inner;
    const angle = (Math.PI / 5) * i - Math.PI / 2;
    points.push(`${round(cx + radius * Math.cos(angle))},${round(cy + radius * Math.sin(angle))}`);
  }
  return points.join(" ");
}

// Twelve stars on a ring a third of the height across, as on the real flag.
const euStars = Array.from({ length: 12 }, (_, i) => {
  const angle = (Math.PI / 6) * i;
  const ring = HEIGHT / 3;
  return `<polygon fill="#ffcc00" points="${starPoints(WIDTH / 2 + ring * Math.sin(angle), HEIGHT / 2 - ring * Math.cos(angle), HEIGHT / 18)}"/>`;
}).join("");

/** The flag of the European Union, standing for English. */
export const FLAG_EU_URL = flagDataUrl(`<rect width="${WIDTH}" height="${HEIGHT}" fill="#003399"/>${euStars}`);

/** The flag of Denmark, standing for Danish. */
export const FLAG_DK_URL = flagDataUrl(
  `<rect width="${WIDTH}" height="${HEIGHT}" fill="#c8102e"/>` +
    `<rect x="8.6" width="2.9" height="${HEIGHT}" fill="#fff"/>` +
    `<rect y="8.6" width="${WIDTH}" height="2.9" fill="#fff"/>`,
);
