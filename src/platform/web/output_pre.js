// The page's standard output as lines, kept for the program that drives it
// (the sound device test, the bench).
var zubitOutput = [];
Module['print'] = function (line) { zubitOutput.push(line); };
