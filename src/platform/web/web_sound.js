// The page's sound, behind web_sound.cpp: one AudioContext, started by the
// start button's press (a browser starts sound only on the player's
// gesture), every sound decoded once, one played at a time and closed with
// a fade. Everything here runs on the page's one thread; each call that
// suspends the program ends by calling its `done`.
var ZubitSound = (function () {
  'use strict';

  // "close" fades the sound out over this long, so that it ends without a
  // click.
  var kFadeSeconds = 0.003;
  // Silence played as the sound starts: the first sound of a fresh audio
  // output can otherwise come late.
  var kWarmUpSeconds = 0.25;
  // How much longer than its sound a waiting "play" may wait for the end,
  // should the browser never say that it has ended.
  var kEndSlackMs = 500;
  // A "close" that no sound follows at once drops what the audio output
  // holds (by suspending the context and resuming it) where the context's
  // clock runs ahead by more than this, as WebKitGTK's does by what its
  // output holds (some 60 ms while a sound plays, which the fade alone
  // leaves to play). Elsewhere only the fade: Firefox drops nothing that
  // way.
  var kFlushAboveSeconds = 0.03;
  // ... but not for a sound with no more than this still to play, or one
  // that has run out: that plays out whole.
  var kFlushMarginSeconds = 0.02;
  // How long after the close the queue is dropped: the fade and a few of
  // the context's 128-frame blocks.
  var kFlushAfterMs = 10;
  // Once nothing has played for this long, the output has played out all
  // it held.
  var kDrainedSeconds = 0.5;
  // How often the lead of the context's clock is looked at: as it starts,
  // for a while once the output has played out, and while a sound that is
  // waited for plays. Each look reads currentTime, which every engine
  // answers from a value it keeps.
  var kLeadLookMs = 5;
  // How long the lead is looked at once the output has played out: some
  // ten of the engines' callbacks (about 10 ms each), between which the
  // lead falls, so that its lowest is found to within a millisecond.
  var kQuietLookSeconds = 0.1;
  // How often it is looked at again while nothing plays: the lead with an
  // empty output moves (by some milliseconds when the page's thread has
  // been held, by tens when the output was dropped and refilled).
  var kQuietRelookSeconds = 2;
  // How long after the last "close" the page's audio output is released.
  var kCloseAfterMs = 100;
  // Whether the output's latency may be read at all. Gecko answers the
  // first read of each page's audio graph by a query of its audio server
  // made while it holds the lock that its audio thread takes at every
  // callback, and where that query meets a callback in flight the two wait
  // on each other for good: the tab frozen, the opening cut off, every key
  // dead, the browser's sound stuck with it. One read per start froze it in
  // some hundreds of starts. No feature tells that engine apart from those
  // that answer from a value they keep, so its user-agent token does (")
  // Gecko/" with a version; the others say "like Gecko"). There the page
  // reports no delay.
  var kLatencyReadable = !/\) Gecko\/\d/.test(navigator.userAgent);

  var sound = {
    audio: null,
    sounds: [],        // decoded AudioBuffers, by number
    playing: null,     // {source, gain, endsAt} of the sound that plays
    closes: 0,         // the closes that may drop the output's queue, counted
    quietLead: null,   // the context's clock less the page's, all played
    latency: null,     // the output's latency as the context reports it
    drainedAt: 0,      // when the output will have played all it holds
    drainTimer: 0,
    ended: false,
  };

  function startAudio() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      sound.audio = new Context({latencyHint: 'interactive'});
    } catch (e) {
      sound.audio = null;
      return;
    }
    var silence = sound.audio.createBuffer(
        1, Math.ceil(kWarmUpSeconds * sound.audio.sampleRate),
        sound.audio.sampleRate);
    var source = sound.audio.createBufferSource();
    source.buffer = silence;
    source.connect(sound.audio.destination);
    source.start();
    // The lead of the context's clock, looked at until the warm-up has
    // played out: before the output starts it holds nothing, which gives
    // the lead that means an empty output.
    drainAt(seconds() + kWarmUpSeconds + kDrainedSeconds);
    var look = function () {
      clockAhead();
      if (seconds() < sound.drainedAt && !sound.ended)
        setTimeout(look, kLeadLookMs);
    };
    look();
    watchLatency();
  }

  function decodeSound(bytes, done) {
    if (!sound.audio) return done(-1);
    var decoding;
    try {
      decoding = sound.audio.decodeAudioData(bytes.buffer);
    } catch (e) {
      return done(-1);
    }
    decoding.then(function (buffer) {
      sound.sounds.push(buffer);
      done(sound.sounds.length - 1);
    }, function () {
      done(-1);
    });
  }

  function seconds() { return performance.now() / 1000; }

  // The output's latency as the context reports it (outputLatency), read
  // once the context runs and its first sound has played, and kept; read
  // again only when the context's output device changes. Never read in a
  // loop, and never where the engine answers by a query of its audio
  // server (kLatencyReadable). Chromium and WebKit answer from a value they
  // keep. Before the output runs the engines report no latency yet.
  function watchLatency() {
    if (!kLatencyReadable) return;
    var audio = sound.audio;
    var read = function () {
      if (sound.audio !== audio || audio.state !== 'running') return;
      sound.latency = audio.outputLatency || 0;
    };
    var readOnceRunning = function () {
      if (audio.state !== 'running') return;
      audio.removeEventListener('statechange', readOnceRunning);
      setTimeout(read, kWarmUpSeconds * 1000);
    };
    audio.addEventListener('statechange', readOnceRunning);
    readOnceRunning();
    audio.addEventListener('sinkchange', read);
  }

  // How long a frame handed to the context now takes to be heard: the
  // output's latency the context reported, and how far its clock runs
  // ahead of the page's beyond its lead when the output holds nothing,
  // which is what the context itself holds: up to one of its callbacks in
  // Chromium and Firefox (the baseLatency they report is that callback,
  // counted here as it stands at this moment), and all its output holds in
  // WebKitGTK, which reports no output latency; the lead alone until the
  // latency has been read, or where it is never read. What the page's
  // waits for the end of a sound count.
  function outputDelay() {
    return (sound.latency || 0) + clockAhead();
  }

  // How long a sound started now takes to be heard, for the response
  // window; null where the output's latency is not known (not read yet, or
  // never read in this engine). Where the engine reports the latency, the
  // clock's lead counts up to the context's own buffer (`baseLatency`); a
  // lead beyond it is the two clocks drifting apart while sounds follow
  // each other, not sound the player waits for. Where it reports none
  // (WebKitGTK), the lead is all there is.
  function heardDelay() {
    if (sound.latency === null) return null;
    var ahead = clockAhead();
    if (sound.latency > 0)
      ahead = Math.min(ahead, sound.audio.baseLatency || 0);
    return sound.latency + ahead;
  }

  // How far the context's clock runs ahead of the page's beyond its lead
  // when the output holds nothing.
  function clockAhead() {
    var lead = sound.audio.currentTime - seconds();
    if (sound.quietLead === null || lead < sound.quietLead)
      sound.quietLead = lead;
    return lead - sound.quietLead;
  }

  // The output will have played all it holds at `when` (seconds()); the
  // lead is looked at anew then, and again every so often until a sound
  // plays, since the lead with an empty output moves.
  function drainAt(when) {
    sound.drainedAt = when;
    clearTimeout(sound.drainTimer);
    var relook = function () {
      if (sound.ended || !sound.audio) return;
      var lowest = null;
      var until = seconds() + kQuietLookSeconds;
      var look = function () {
        if (sound.drainTimer !== timer) return;
        var lead = sound.audio.currentTime - seconds();
        if (lowest === null || lead < lowest) lowest = lead;
        if (seconds() < until && !sound.ended) {
          setTimeout(look, kLeadLookMs);
          return;
        }
        sound.quietLead = lowest;
        timer = setTimeout(relook, kQuietRelookSeconds * 1000);
        sound.drainTimer = timer;
      };
      look();
    };
    var timer = setTimeout(relook, Math.max(0, when - seconds()) * 1000);
    sound.drainTimer = timer;
  }

  // Drops what the output holds: the context suspended and resumed,
  // asked together (a resume asked once the suspend is done made the next
  // sound later still). A sound started meanwhile starts as it resumes.
  function flushOutput() {
    sound.audio.suspend().catch(function () {});
    sound.audio.resume().catch(function () {});
  }

  function stopNow() {
    var playing = sound.playing;
    if (!playing) return;
    sound.playing = null;
    var ahead = clockAhead();
    drainAt(seconds() + kDrainedSeconds);
    playing.source.onended = function () {
      playing.source.disconnect();
      playing.gain.disconnect();
    };
    if (ahead > kFlushAboveSeconds &&
        seconds() < playing.endsAt - kFlushMarginSeconds) {
      // Once the fade has been handed to the output, unless a sound has
      // started by then: a play right after a close is heard no sooner for
      // the drop (a resumed output fills its queue again first), and a
      // suspend holds the page's thread for some milliseconds.
      var closes = ++sound.closes;
      setTimeout(function () {
        if (sound.closes === closes && !sound.playing && !sound.ended) {
          flushOutput();
          drainAt(seconds() + kFlushAfterMs / 1000);
        }
      }, kFlushAfterMs);
    }
    var now = sound.audio.currentTime;
    playing.gain.gain.cancelScheduledValues(now);
    playing.gain.gain.setValueAtTime(playing.gain.gain.value, now);
    playing.gain.gain.linearRampToValueAtTime(0, now + kFadeSeconds);
    try {
      playing.source.stop(now + kFadeSeconds);
    } catch (e) {
      // Already stopped.
    }
  }

  function playSound(id, toEnd, done) {
    stopNow();
    var buffer = sound.sounds[id];
    if (!sound.audio || !buffer) return done();
    var source = sound.audio.createBufferSource();
    source.buffer = buffer;
    var gain = sound.audio.createGain();
    source.connect(gain);
    gain.connect(sound.audio.destination);
    clockAhead();
    // The sound starts no sooner than the context's clock stands now, so
    // it ends no sooner than this on that clock.
    var endsOnClock = sound.audio.currentTime + buffer.duration;
    var playing = {source: source, gain: gain,
                   endsAt: seconds() + buffer.duration};
    sound.playing = playing;
    drainAt(playing.endsAt + kDrainedSeconds);
    source.start();
    if (!toEnd) return done();
    var finished = false;
    var finish = function () {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      clearTimeout(looking);
      done();
    };
    // "ended" comes once the context has played the sound; the player
    // hears its end once the output has played what it held then, which
    // is looked at while the sound plays (the lead falls as soon as the
    // context runs silent). WebKitGTK's "ended" can come while its clock
    // still stands some milliseconds short of the sound's end: the end is
    // then counted from where it lies on the clock.
    var held = 0;
    var looking = 0;
    var look = function () {
      held = outputDelay();
      looking = setTimeout(look, kLeadLookMs);
    };
    look();
    source.onended = function () {
      clearTimeout(timer);
      clearTimeout(looking);
      var delay = outputDelay();
      var toEnd = Math.max(0, endsOnClock - sound.audio.currentTime);
      timer = setTimeout(finish, Math.max(held, delay + toEnd) * 1000);
    };
    var timer = setTimeout(finish, buffer.duration * 1000 + kEndSlackMs);
  }

  // The page's end: the sound that plays fades out, and the output goes
  // once the fade is over.
  function end() {
    stopNow();
    sound.ended = true;
    if (sound.audio) {
      var audio = sound.audio;
      setTimeout(function () { audio.close(); }, kCloseAfterMs);
    }
  }

  return {
    // Called on the start button's press, within the player's gesture.
    start: startAudio,
    decodeSound: decodeSound,
    playSound: playSound,
    closeSound: stopNow,
    // The output's delay in seconds, or -1 while it is not known.
    outputDelay: function () {
      var delay = sound.audio ? heardDelay() : null;
      return delay === null ? -1 : delay;
    },
    end: end,
  };
})();
