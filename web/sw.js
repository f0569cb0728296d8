// The service worker: keeps every file of this build (VERSION and FILES are written above by
// scripts/build-web.sh) so that the game starts with no network. A new build has a new
// version: it is fetched whole, then the old one is dropped.
const CACHE = "corvane-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((name) => name.startsWith("corvane-") && name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page with any query (?autoplay=...) is the one page of the build.
  const lookup = request.mode === "navigate" ? caches.match("./", { cacheName: CACHE, ignoreSearch: true })
                                             : caches.match(request, { cacheName: CACHE, ignoreSearch: true });
  event.respondWith(lookup.then((cached) => cached || fetch(request)));
});
