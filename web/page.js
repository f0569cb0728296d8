// The page's side of the game, run before the program starts (emcc --pre-js): the player's
// data on the browser's persistent storage, the test player's arguments, the back gesture,
// visibility, audio and the loading screen. engine/platform/web/WebPlatform.cpp calls the
// functions of Module.corvanePage.

(function () {
  'use strict';
  var kDataFolder = '/data';
  var query = new URLSearchParams(location.search);
  var ui = Module.corvaneUi || { progress: function () {}, hide: function () {}, ended: function () {}, error: function () {} };

  // ?autoplay=N&seed=S runs the test player, as `corvane --autoplay N --seed S` does.
  var autoplay = query.get('autoplay');
  if (autoplay !== null) {
    var args = [];
    if (/^[0-9]{1,6}$/.test(autoplay)) {
      args.push('--autoplay', autoplay);
    } else {
      console.error('autoplay: the number of stages must be a whole number, not "' + autoplay + '"');
      args.push('--autoplay', '0');
    }
    var seed = query.get('seed');
    if (seed !== null) {
      if (/^[0-9]{1,18}$/.test(seed)) args.push('--seed', seed);
      else console.error('autoplay: the seed must be a whole number, not "' + seed + '"');
    }
    Module.arguments = args;
  }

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

  function onBack() {
    if (leaving) return;
    // Stay on the page: the back gesture goes to the game, which closes a popup, goes back a
    // screen, or on the home screen asks to leave.
    history.pushState({ corvane: 'game' }, '');
    if (Module._corvane_web_back) Module._corvane_web_back();
  }

  function framesStarted() {
    // Registered after SDL's listeners, so SDL's window event is queued when the game looks.
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('pagehide', push);
    if (!history.state || history.state.corvane !== 'game') history.pushState({ corvane: 'game' }, '');
    window.addEventListener('popstate', onBack);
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
    if (history.length > 2) history.go(-2);
    else window.close();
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
    ui.error('The game stopped: ' + what);
  };
})();
