// The page's side of the game, run before the program starts (emcc --pre-js): the player's
// data on the browser's persistent storage, the test player's arguments, the back gesture,
// visibility, audio and the loading screen. engine/platform/web/WebPlatform.cpp calls the
// functions of Module.corvanePage.

(function () {
  'use strict';
  var kDataFolder = '/data';
  var query = new URLSearchParams(location.search);
  var ui = Module.corvaneUi || {
    progress: function () {}, hide: function () {}, ended: function () {}, error: function () {}, cannotLoad: function () {},
  };

  // The address's query becomes the program's options, as on the desktop's command line:
  // ?autoplay=N&seed=S runs the test player; the local advertisement and sign-in options shape
  // the stand-ins. Only these; the program checks their values.
  var kFlags = ['no-ads', 'no-banner', 'no-app-open', 'no-interstitials', 'no-rewarded', 'soak'];
  var kValued = ['autoplay', 'seed', 'fail-every', 'ads-startup', 'ad-close-delay', 'rewarded-length',
                 'sign-in', 'sign-in-delay', 'log-level'];
  var args = [];
  query.forEach(function (value, key) {
    if (kFlags.indexOf(key) >= 0) args.push('--' + key);
    else if (kValued.indexOf(key) >= 0) args.push('--' + key, value);
    else console.warn('page: the address option "' + key + '" is not one of the game\'s; it is ignored');
  });
  Module.arguments = args;

  // ---- persistent storage --------------------------------------------------------------------
  // The settings database lives in memory under /data and is copied to IndexedDB after each
  // committed write. One copy runs at a time; writes during it ask for one more after it, which
  // takes them all.
  var storage = { mounted: false, inFlight: false, queued: false, pushes: 0, failures: 0, waiters: [] };

  function settle() {
    var waiters = storage.waiters;
    storage.waiters = [];
    waiters.forEach(function (resolve) { resolve(storage.pushes); });
  }

  function push() {
    if (!storage.mounted) return;
    if (storage.inFlight) {
      storage.queued = true;
      return;
    }
    storage.inFlight = true;
    FS.syncfs(false, function (error) {
      storage.inFlight = false;
      if (error) {
        storage.failures++;
        console.error('settings: could not copy the settings to the browser storage (' + error + ')');
      } else {
        storage.pushes++;
      }
      if (storage.queued) {
        storage.queued = false;
        push();
      } else {
        settle();
      }
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    try {
      FS.mkdir(kDataFolder);
      FS.mount(IDBFS, {}, kDataFolder);
    } catch (e) {
      console.error('settings: no persistent storage in this browser (' + e + '); progress lasts for this visit only');
      return;
    }
    // Only the player's data is kept: the log lives in memory (and in the console), or every
    // push would copy it again.
    var localSet = IDBFS.getLocalSet;
    IDBFS.getLocalSet = function (mount, callback) {
      localSet(mount, function (error, set) {
        if (!error) {
          Object.keys(set.entries).forEach(function (path) {
            if (/\.log(\.[0-9]+)?$/.test(path)) delete set.entries[path];
          });
        }
        callback(error, set);
      });
    };
    // The program, and so the settings store, starts only once the stored files are in.
    addRunDependency('corvane-storage');
    FS.syncfs(true, function (error) {
      if (error) console.error('settings: the stored settings could not be read from the browser storage (' + error + ')');
      else storage.mounted = true;
      removeRunDependency('corvane-storage');
    });
  });

  // Without this a browser may drop the data when space runs low.
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persisted().then(function (already) {
      return already || navigator.storage.persist();
    }).then(function (granted) {
      Module.corvaneStoragePersisted = granted;
    }).catch(function () {});
  }

  // ---- audio ---------------------------------------------------------------------------------
  function audioContext() {
    return Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext : null;
  }
  // Browsers start sound only from a tap or a key; SDL resumes on those too, this is for pages
  // that were hidden meanwhile.
  function resumeAudio() {
    var context = audioContext();
    if (context && context.state === 'suspended' && document.visibilityState === 'visible') context.resume();
  }
  ['pointerdown', 'touchend', 'keydown'].forEach(function (name) {
    window.addEventListener(name, resumeAudio, true);
  });

  // ---- the running game ----------------------------------------------------------------------
  var leaving = false;

  function onVisibility() {
    var hidden = document.visibilityState === 'hidden';
    var context = audioContext();
    if (hidden) {
      if (context && context.state === 'running') context.suspend();
      push();
    } else {
      resumeAudio();
    }
    if (!leaving && Module._corvane_web_visibility) Module._corvane_web_visibility();
  }

  // History entries of the page's own above the one it was opened with: each back gesture
  // takes one and the game gets the back key; a new one takes its place.
  var depth = 0;
  function arm() {
    history.pushState({ corvane: 'game' }, '');
    depth++;
  }

  function onBack() {
    depth = Math.max(0, depth - 1);
    if (leaving) return;
    // Stay on the page: the back gesture goes to the game, which closes a popup, goes back a
    // screen, or on the home screen asks to leave.
    arm();
    if (Module._corvane_web_back) Module._corvane_web_back();
  }

  // Browsers skip entries that a page added before the player touched it, so the entry is
  // added again at the first touch or key.
  function armOnFirstInput() {
    ['touchend', 'pointerup', 'keydown'].forEach(function (name) {
      window.removeEventListener(name, armOnFirstInput, true);
    });
    if (!leaving) arm();
  }

  function framesStarted() {
    // Registered after SDL's listeners, so SDL's window event is queued when the game looks.
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('pagehide', push);
    arm();
    window.addEventListener('popstate', onBack);
    ['touchend', 'pointerup', 'keydown'].forEach(function (name) {
      window.addEventListener(name, armOnFirstInput, true);
    });
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        if (window.performance && performance.mark) performance.mark('corvane-first-frame');
        Module.corvaneFirstFrame = performance.now();
        ui.hide();
      });
    });
  }

  // The game quit (the player confirmed leaving): go back past the game's own history entry
  // to the page before, or close the window where the browser allows it.
  function ended() {
    leaving = true;
    push();
    window.removeEventListener('popstate', onBack);
    ui.ended();
    // Back past the page's own entries to whatever came before it; a page opened on its own
    // (from the home screen) can only ask to be closed.
    history.go(-(depth + 1));
    setTimeout(function () { window.close(); }, 300);
  }

  // CSS env() values, read through an element that pads itself with them.
  var probe = null;
  function safeAreaInsets() {
    if (!probe) {
      probe = document.createElement('div');
      probe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;' +
        'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
      document.body.appendChild(probe);
    }
    var style = getComputedStyle(probe);
    return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map(function (v) {
      return parseFloat(v) || 0;
    });
  }

  Module.corvanePage = {
    dataFolder: function () { return kDataFolder; },
    push: push,
    framesStarted: framesStarted,
    ended: ended,
    safeAreaInsets: safeAreaInsets,
    // For tests and the benchmark: resolves once every write so far is in IndexedDB.
    storageSettled: function () {
      if (!storage.inFlight && !storage.queued) return Promise.resolve(storage.pushes);
      return new Promise(function (resolve) { storage.waiters.push(resolve); });
    },
    storage: storage,
  };

  // ---- the loading screen --------------------------------------------------------------------
  var lastStatus = '';
  Module.setStatus = function (text) {
    if (text === lastStatus) return;
    lastStatus = text;
    var m = /\(([0-9.]+)\/([0-9.]+)\)/.exec(text);
    if (m) ui.progress(parseFloat(m[1]) / Math.max(1, parseFloat(m[2])));
    else if (!text) ui.progress(1);
  };
  Module.onAbort = function (what) {
    // Emscripten's words for a program that did not download.
    if (/fetching of the wasm failed/.test(String(what))) ui.cannotLoad('corvane.wasm', 'the host did not send it');
    else ui.error('The game stopped: ' + what);
  };
})();
