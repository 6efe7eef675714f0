// Starts the yol language server (yls) for TMS9900 sources. The grammar colours a source before
// the server has answered; the server then gives the assembler's messages, navigation, hover,
// completion and rename.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

const SETTING_KEYS = ['dialect', 'instructions', 'registers', 'include', 'define'];

/** The assembler settings of the `yol` section, as the server reads them. */
function assemblerSettings(configuration) {
  const settings = {};
  for (const key of SETTING_KEYS) {
    const value = configuration.get(key);
    if (value !== undefined && value !== null) settings[key] = value;
  }
  return settings;
}

/** How the server is started: `yol.server.path` (a name on the PATH by default), on stdio. */
function serverOptions(configuration) {
  const command = configuration.get('server.path') || 'yls';
  const run = { command, args: [], transport: TransportKind.stdio };
  return { run, debug: run };
}

/** What the client tells the server and which files it watches for it. */
function clientOptions(configuration) {
  return {
    documentSelector: [
      { scheme: 'file', language: 'yol' },
      { scheme: 'untitled', language: 'yol' },
    ],
    initializationOptions: assemblerSettings(configuration),
    synchronize: {
      configurationSection: 'yol',
      // COPY files may have any name; sources and settings files are the ones that matter most.
      fileEvents: vscode.workspace.createFileSystemWatcher('**/{*.yol,*.a99,*.asm,*.inc,.yol.json}'),
    },
  };
}

let client;

function start() {
  const configuration = vscode.workspace.getConfiguration('yol');
  client = new LanguageClient('yol', 'yol language server', serverOptions(configuration),
                              clientOptions(configuration));
  return client.start();
}

function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
    if (!event.affectsConfiguration('yol.server.path')) return;
    if (client) await client.stop();
    await start();
  }));
  return start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, serverOptions, clientOptions, assemblerSettings };
