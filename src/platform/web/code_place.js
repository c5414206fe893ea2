// The place of a run-time error in WebAssembly: the code is not in memory,
// so a call's place is its offset in the module, as the engine's stack
// trace tells it ("wasm-function[N]:0xOFFSET" in V8 and SpiderMonkey).
// Reading the trace is slow, so only an error that is certain asks.
mergeInto(LibraryManager.library, {
  // The module's frames, innermost first: the function that asks (this is
  // called straight from it), then its caller, whose call is the place.
  // Where the optimizer put the asking function inside its caller, that
  // caller has the innermost frame and no frame of the module calls it: the
  // place is taken there. 0 where the engine tells no offsets.
  web_caller_place: function () {
    var offsets = [];
    String(new Error().stack).split('\n').forEach(function (frame) {
      var match = /wasm-function\[\d+\]:0x([0-9a-f]+)/i.exec(frame);
      if (match) offsets.push(parseInt(match[1], 16));
    });
    return offsets.length > 1 ? offsets[1] : offsets.length === 1 ? offsets[0] : 0;
  },
});
