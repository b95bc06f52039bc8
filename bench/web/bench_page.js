// What both bench pages share: the lines a bench script reads back
// (zubitOutput), the page's clock, a sleep, and the Start button that runs
// the page once.
'use strict';
var zubitOutput = [];

function line(text) { zubitOutput.push(text); }
function now() { return performance.now() / 1000; }
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }

// Runs `run` at the Start button's first press: a sound may start only
// after a gesture of the player's.
function onStart(run) {
  document.getElementById('start').addEventListener('click', function () {
    run();
  }, {once: true});
}
