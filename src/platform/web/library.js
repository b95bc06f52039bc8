// The calls of web_calls.h: each passes its arguments from the program's
// memory to the page's rooms (web_host.js, web_files.js, web_sound.js,
// put together by page.js) and back. Those that suspend the program
// until the page calls back go through Asyncify.handleSleep and are listed
// in the build's ASYNCIFY_IMPORTS.
mergeInto(LibraryManager.library, {
  $ZubitMemory: {
    // `bytes` copied into memory from malloc; the caller frees it.
    copyIn: function (bytes) {
      var pointer = _malloc(bytes.length + 1);
      HEAPU8.set(bytes, pointer);
      HEAPU8[pointer + bytes.length] = 0;
      return pointer;
    },
    text: function (text) {
      return ZubitMemory.copyIn(new TextEncoder().encode(text));
    },
    bytes: function (pointer, size) {
      return HEAPU8.slice(pointer, pointer + size);
    },
  },
  $ZubitMemory__deps: ['malloc'],

  zubit_page_start__deps: ['$ZubitMemory', 'zubit_key_down', 'free'],
  zubit_page_start: function () {
    var keyDown = function (code, key, modifiers) {
      var codePointer = ZubitMemory.text(code);
      var keyPointer = ZubitMemory.text(key);
      var taken = _zubit_key_down(codePointer, keyPointer,
                                  modifiers.shift ? 1 : 0,
                                  modifiers.control ? 1 : 0,
                                  modifiers.alt ? 1 : 0,
                                  modifiers.meta ? 1 : 0);
      _free(codePointer);
      _free(keyPointer);
      return taken !== 0;
    };
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitHost.start(keyDown, function () { wakeUp(0); });
    });
  },

  zubit_page_hold_store: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitFiles.holdStore(function (held) { wakeUp(held ? 1 : 0); });
    });
  },

  zubit_page_focus_form1: function () {
    ZubitHost.focusForm1();
  },

  zubit_page_end: function () {
    ZubitPage.end();
    return Asyncify.handleSleep(function () {});
  },

  zubit_wait: function (deadline, wakeOnKey) {
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitHost.wait(deadline, wakeOnKey !== 0, function () { wakeUp(0); });
    });
  },

  zubit_message_box: function (prompt, labels, answers, count, defaultPlace,
                              escape) {
    var text = UTF8ToString(prompt);
    var box = {
      labels: UTF8ToString(labels).split('\n').slice(0, count),
      answers: Array.from(HEAP32.subarray(answers >> 2, (answers >> 2) + count)),
      defaultPlace: defaultPlace,
      escape: escape === 0 ? null : escape,
    };
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitHost.messageBox(text, box, wakeUp);
    });
  },

  zubit_ask_text__deps: ['$ZubitMemory'],
  zubit_ask_text: function (prompt, maxCharacters, okLabel, cancelLabel) {
    var text = UTF8ToString(prompt);
    var labels = {ok: UTF8ToString(okLabel), cancel: UTF8ToString(cancelLabel)};
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitHost.askText(text, maxCharacters, labels, function (answer) {
        wakeUp(answer === null ? 0 : ZubitMemory.text(answer));
      });
    });
  },

  zubit_today: function (year, month, day) {
    var now = new Date();
    HEAP32[year >> 2] = now.getFullYear();
    HEAP32[month >> 2] = now.getMonth() + 1;
    HEAP32[day >> 2] = now.getDate();
  },

  zubit_storage_list__deps: ['$ZubitMemory'],
  zubit_storage_list: function () {
    var names = ZubitFiles.listFiles();
    return ZubitMemory.text(names.map(function (name) {
      return name + '\n';
    }).join(''));
  },

  zubit_storage_read__deps: ['$ZubitMemory'],
  zubit_storage_read: function (name, maxBytes, size) {
    var bytes = ZubitFiles.readFile(UTF8ToString(name));
    if (bytes === null) return 0;
    if (bytes.length > maxBytes) bytes = bytes.subarray(0, maxBytes);
    HEAPU32[size >> 2] = bytes.length;
    return ZubitMemory.copyIn(bytes);
  },

  zubit_storage_write__deps: ['$ZubitMemory'],
  zubit_storage_write: function (name, data, size) {
    return ZubitMemory.text(ZubitFiles.writeFile(UTF8ToString(name),
                                                ZubitMemory.bytes(data, size)));
  },

  zubit_sound_decode__deps: ['$ZubitMemory'],
  zubit_sound_decode: function (data, size) {
    var bytes = ZubitMemory.bytes(data, size);
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitSound.decodeSound(bytes, wakeUp);
    });
  },

  zubit_sound_play: function (id, toEnd) {
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitSound.playSound(id, toEnd !== 0, function () { wakeUp(0); });
    });
  },

  zubit_sound_close: function () {
    ZubitSound.closeSound();
  },

  zubit_sound_output_delay: function () {
    return ZubitSound.outputDelay();
  },
});
