// The time of each key-down as the page receives it, before the game's own
// listener.
var zubitBenchKeys = [];
window.addEventListener('keydown', function (event) {
  if (event.key === 'ArrowRight') zubitBenchKeys.push(event.timeStamp);
}, true);
