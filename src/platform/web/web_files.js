// The page's files, behind web_files.cpp and game_folder-web.cpp: every
// file of the game is one localStorage entry, and one tab at a time holds
// the store for its game (a Web Lock).
var ZubitFiles = (function () {
  'use strict';

  // Every file of the game is one localStorage entry under this prefix: all
  // pages opened from file:// share one origin.
  var kStoragePrefix = 'zubit:';
  // The Web Lock that one tab holds while its game plays in the store.
  var kStoreLock = kStoragePrefix + 'game';
  // What became of a stored file, by the names of FileResult
  // (platform/file_store.h), which the program reads back.
  var kStored = 'Stored';
  var kDiskFull = 'DiskFull';
  var kNoPermission = 'NoPermission';
  var kFailed = 'Failed';

  var files = {
    releaseStore: null,  // lets go of the store's lock
  };

  // Calls `done(true)` once this tab holds the store's lock, until the game
  // ends or the tab closes; `done(false)` when another tab holds it. A
  // browser without Web Locks, or one that refuses this page a lock, plays
  // without a hold, as the desktop does on a file system without locks.
  function holdStore(done) {
    var answered = false;
    var answer = function (held) {
      if (answered) return;
      answered = true;
      done(held);
    };
    var locks = navigator.locks;
    if (!locks || !locks.request) return answer(true);
    try {
      locks.request(kStoreLock, {ifAvailable: true}, function (lock) {
        if (!lock) return answer(false);
        answer(true);
        return new Promise(function (release) {
          files.releaseStore = release;
        });
      }).catch(function () { answer(true); });
    } catch (e) {
      answer(true);
    }
  }

  // Lets go of the store at the game's end.
  function releaseStore() {
    if (files.releaseStore) files.releaseStore();
  }

  function storage() {
    // Throws a SecurityError where the browser refuses the page storage.
    return window.localStorage;
  }

  function listFiles() {
    var names = [];
    try {
      var store = storage();
      for (var i = 0; i < store.length; ++i) {
        var key = store.key(i);
        if (key === null || key.indexOf(kStoragePrefix) !== 0) continue;
        var name = key.slice(kStoragePrefix.length);
        if (name && name.indexOf('\n') < 0 && name.indexOf('\0') < 0)
          names.push(name);
      }
    } catch (e) {
      return [];
    }
    return names;
  }

  // The file's bytes, UTF-8 as the desktop writes them; null when it is
  // missing or storage is refused.
  function readFile(name) {
    var text;
    try {
      text = storage().getItem(kStoragePrefix + name);
    } catch (e) {
      return null;
    }
    if (text === null) return null;
    return new TextEncoder().encode(text);
  }

  function writeFile(name, bytes) {
    // The game writes UTF-8; a byte that is not becomes U+FFFD.
    var text = new TextDecoder('utf-8').decode(bytes);
    try {
      storage().setItem(kStoragePrefix + name, text);
      return kStored;
    } catch (e) {
      var kind = e && e.name;
      if (kind === 'QuotaExceededError') return kDiskFull;
      if (kind === 'SecurityError') return kNoPermission;
      return kFailed;
    }
  }

  return {
    holdStore: holdStore,
    releaseStore: releaseStore,
    listFiles: listFiles,
    readFile: readFile,
    writeFile: writeFile,
  };
})();
