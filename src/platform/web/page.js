// The game's page, put together from its rooms, each beside the C++ it
// serves: the host (web_host.js: the start button, Form1 and its keys, the
// waits and the boxes), the files (web_files.js: localStorage and the
// store's hold) and the sound (web_sound.js: Web Audio). The program
// reaches them through library.js. The build puts the rooms first.
var ZubitPage = (function () {
  'use strict';

  // A browser starts sound only within the player's gesture: the start
  // button's press.
  ZubitHost.watchStart(ZubitSound.start);

  return {
    // The game's end: the sound fades out, the store is let go, and the
    // page says that the game has ended.
    end: function () {
      ZubitSound.end();
      ZubitFiles.releaseStore();
      ZubitHost.end();
    },
  };
})();
