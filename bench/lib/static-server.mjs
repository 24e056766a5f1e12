// The built page over plain HTTP on loopback, for a browser: every path that is not a file answers
// with index.html, as the program's own scheme does.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".wav": "audio/x-wav", ".png": "image/png", ".json": "application/json" };

/**
 * Resolves to { origin, close } once it listens. `pages` maps a path to a function of the request's
 * URL that gives an HTML document to answer with instead.
 */
export function serveDist(dist, pages = {}) {
  const root = path.resolve(dist);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://x");
    const pathname = decodeURIComponent(url.pathname);
    if (pages[pathname]) {
      response.writeHead(200, { "Content-Type": "text/html", "Cache-Control": "no-store" });
      response.end(pages[pathname](url));
      return;
    }
    let file = path.join(root, pathname);
    if (!file.startsWith(root + path.sep) || !fs.statSync(file, { throwIfNoEntry: false })?.isFile()) file = path.join(root, "index.html");
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}
