// The calls of web_calls.h: each passes its arguments from the program's
// memory to the page (page.js) and back. Those that suspend the program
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

  zubit_page_start__deps: ['$ZubitMemory', 'zubit_key_code', 'free'],
  zubit_page_start: function () {
    ZubitPage.setKeyCode(function (code, key) {
      var codePointer = ZubitMemory.text(code);
      var keyPointer = ZubitMemory.text(key);
      var result = _zubit_key_code(codePointer, keyPointer);
      _free(codePointer);
      _free(keyPointer);
      return result;
    });
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitPage.start(function () { wakeUp(0); });
    });
  },

  zubit_page_hold_store: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitPage.holdStore(function (held) { wakeUp(held ? 1 : 0); });
    });
  },

  zubit_page_focus_form1: function () {
    ZubitPage.focusForm1();
  },

  zubit_page_end: function () {
    ZubitPage.end();
    return Asyncify.handleSleep(function () {});
  },

  zubit_key_take: function () {
    return ZubitPage.takeKey();
  },

  zubit_key_pending: function () {
    return ZubitPage.keyPending() ? 1 : 0;
  },

  zubit_wait: function (deadline, wakeOnKey) {
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitPage.wait(deadline, wakeOnKey !== 0, function () { wakeUp(0); });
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
      ZubitPage.messageBox(text, box, wakeUp);
    });
  },

  zubit_ask_text__deps: ['$ZubitMemory'],
  zubit_ask_text: function (prompt, maxCharacters, okLabel, cancelLabel) {
    var text = UTF8ToString(prompt);
    var labels = {ok: UTF8ToString(okLabel), cancel: UTF8ToString(cancelLabel)};
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitPage.askText(text, maxCharacters, labels, function (answer) {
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
    var names = ZubitPage.listFiles();
    return ZubitMemory.text(names.map(function (name) {
      return name + '\n';
    }).join(''));
  },

  zubit_storage_read__deps: ['$ZubitMemory'],
  zubit_storage_read: function (name, maxBytes, size) {
    var bytes = ZubitPage.readFile(UTF8ToString(name));
    if (bytes === null) return 0;
    if (bytes.length > maxBytes) bytes = bytes.subarray(0, maxBytes);
    HEAPU32[size >> 2] = bytes.length;
    return ZubitMemory.copyIn(bytes);
  },

  zubit_storage_write__deps: ['$ZubitMemory'],
  zubit_storage_write: function (name, data, size) {
    return ZubitMemory.text(ZubitPage.writeFile(UTF8ToString(name),
                                                ZubitMemory.bytes(data, size)));
  },

  zubit_sound_decode__deps: ['$ZubitMemory'],
  zubit_sound_decode: function (data, size) {
    var bytes = ZubitMemory.bytes(data, size);
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitPage.decodeSound(bytes, wakeUp);
    });
  },

  zubit_sound_play: function (id, toEnd) {
    return Asyncify.handleSleep(function (wakeUp) {
      ZubitPage.playSound(id, toEnd !== 0, function () { wakeUp(0); });
    });
  },

  zubit_sound_close: function () {
    ZubitPage.closeSound();
  },

  zubit_sound_output_delay: function () {
    return ZubitPage.outputDelay();
  },
});
