// The web build under node: what the page and the table rely on besides
// the terminal.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('child_process');
const path = require('path');

const BUILD = path.resolve(__dirname, '..', '..', 'build', 'web-build');

test('running out of stack is run-time error 202, not the engine overflowing', () => {
  const run = spawnSync('node', [path.join(BUILD, 'web_stack_check.js')], { encoding: 'latin1' });
  assert.strictEqual(run.stdout, run.stdout.match(/^Runtime error 202 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/)?.[0],
                     run.stdout + run.stderr);
  assert.strictEqual(run.status, 202);
});

test('a run-time error is placed at an offset in the module, the same on every run', () => {
  const TABLE = path.resolve(__dirname, '..', '..', 'build', 'web', 'crlocus-table.js');
  const places = {};
  for (const [range, code] of [[['0', 'x'], 106], [['0', '1e4000'], 205]]) {
    const seen = new Set();
    for (let run = 0; run < 2; ++run) {
      const result = spawnSync('node', [TABLE, ...range], { encoding: 'latin1' });
      assert.strictEqual(result.status, code, result.stderr);
      const report = /Runtime error (\d+) at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n$/.exec(result.stdout);
      assert.ok(report, result.stdout);
      // A module's offsets stay far below the tag of a JavaScript frame (8000:).
      assert.ok(parseInt(report[2], 16) < 0x0100, report[0]);
      seen.add(report[2] + report[3]);
    }
    assert.strictEqual(seen.size, 1);
    places[code] = [...seen][0];
  }
  assert.notStrictEqual(places[106], places[205]);
});
