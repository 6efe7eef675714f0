// Loads the extension with a stand-in for the `vscode` module (no editor is started or
// downloaded) and checks how it starts the server and what it tells it.
//   node test/extension_test.js    (exits 77, "skipped", before `npm ci`)
'use strict';

const assert = require('assert');
const fs = require('fs');
const Module = require('module');
const path = require('path');

const root = path.join(__dirname, '..');
if (!fs.existsSync(path.join(root, 'node_modules', 'vscode-languageclient'))) {
  console.log('vscode-languageclient is not installed: run npm ci in editors/vscode');
  process.exit(77);
}

// The stand-in: settings from a plain object, and every other name a harmless object.
let settings = {};
const watchers = [];
const started = [];
const handlers = [];
function anything() {
  return new Proxy(function () {}, {
    get: (target, name) => (name === 'then' ? undefined : anything()),
    apply: () => anything(),
    construct: () => anything(),
  });
}
const fallback = { get: (target, name) => (name in target ? target[name] : anything()) };
const vscode = new Proxy({
  version: '1.82.0',
  workspace: new Proxy({
    getConfiguration(section) {
      assert.strictEqual(section, 'yol');
      return { get: (key) => settings[key] };
    },
    createFileSystemWatcher(glob) {
      watchers.push(glob);
      return { dispose() {}, onDidCreate() {}, onDidChange() {}, onDidDelete() {} };
    },
    onDidChangeConfiguration(handler) {
      handlers.push(handler);
      return { dispose() {} };
    },
  }, fallback),
}, fallback);

const originalLoad = Module._load;
Module._load = function (request, ...rest) {
  if (request === 'vscode') return vscode;
  return originalLoad.call(this, request, ...rest);
};

const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
LanguageClient.prototype.start = function () {
  started.push(this);
  return Promise.resolve();
};
LanguageClient.prototype.stop = function () {
  return Promise.resolve();
};
const extension = require(path.join(root, 'extension.js'));
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));

let failures = 0;
let passes = 0;
async function check(name, body) {
  try {
    await body();
    passes++;
    console.log(`ok - ${name}`);
  } catch (error) {
    failures++;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}

(async () => {
  await check('the server is yls on the PATH by default, spoken to over stdio', () => {
    settings = {};
    const options = extension.serverOptions(vscode.workspace.getConfiguration('yol'));
    assert.deepStrictEqual(options.run, { command: 'yls', args: [], transport: TransportKind.stdio });
    assert.deepStrictEqual(options.debug, options.run);
  });

  await check('yol.server.path names the program', () => {
    settings = { 'server.path': '/opt/yol/bin/yls' };
    const options = extension.serverOptions(vscode.workspace.getConfiguration('yol'));
    assert.strictEqual(options.run.command, '/opt/yol/bin/yls');
  });

  await check('the assembler settings go to the server, the editor-only ones do not', () => {
    settings = { 'server.path': 'x', dialect: 'ea', instructions: '99000', registers: false,
                 include: ['lib'], define: { DEBUG: true, LEVEL: 2 } };
    const options = extension.clientOptions(vscode.workspace.getConfiguration('yol'));
    assert.deepStrictEqual(options.initializationOptions, {
      dialect: 'ea', instructions: '99000', registers: false, include: ['lib'],
      define: { DEBUG: true, LEVEL: 2 } });
    assert.strictEqual(options.synchronize.configurationSection, 'yol');
    assert.deepStrictEqual(options.documentSelector.map((s) => s.language), ['yol', 'yol']);
    assert.match(watchers[watchers.length - 1], /\.yol\.json/);
  });

  await check('every setting the code reads is declared in the manifest, with its default', () => {
    const declared = manifest.contributes.configuration.properties;
    for (const key of ['server.path', 'dialect', 'instructions', 'registers', 'include', 'define'])
      assert.ok(`yol.${key}` in declared, key);
    assert.strictEqual(declared['yol.server.path'].default, 'yls');
    assert.strictEqual(manifest.main, './extension.js');
    assert.ok(manifest.activationEvents.includes('onLanguage:yol'));
    // The client library's own need, which the manifest must not promise less than.
    const client = JSON.parse(fs.readFileSync(
      path.join(root, 'node_modules', 'vscode-languageclient', 'package.json'), 'utf8'));
    assert.strictEqual(manifest.engines.vscode, client.engines.vscode);
  });

  await check('activation starts one client, and a new server path starts another', async () => {
    settings = {};
    const subscriptions = [];
    await extension.activate({ subscriptions });
    assert.strictEqual(started.length, 1);
    assert.strictEqual(started[0].name, 'yol language server');
    await handlers[0]({ affectsConfiguration: (key) => key === 'yol.dialect' });
    assert.strictEqual(started.length, 1);
    settings = { 'server.path': '/elsewhere/yls' };
    await handlers[0]({ affectsConfiguration: (key) => key === 'yol.server.path' });
    assert.strictEqual(started.length, 2);
    assert.strictEqual(started[1]._serverOptions.run.command, '/elsewhere/yls');
    await extension.deactivate();
  });

  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
})();
