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
