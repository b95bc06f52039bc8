// The bench page's output lines, kept for its driver (web_bench.py).
var zubitBenchOut = [];
Module['print'] = function (line) { zubitBenchOut.push(line); };
// The time of each key-down as the page receives it, before the game's own
// listener.
var zubitBenchKeys = [];
window.addEventListener('keydown', function (event) {
  if (event.key === 'ArrowRight') zubitBenchKeys.push(event.timeStamp);
}, true);
