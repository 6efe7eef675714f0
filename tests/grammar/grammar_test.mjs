// Runs the VS Code extension's grammar in the TextMate engine that VS Code itself uses, on source
// lines whose reading by the assembler is known: each token must get the expected scope, and the
// scope must stop where the token stops. Also checks the problem matchers, on sample lines and,
// given the path of a yol program as argument, on what yol writes. Exit status 77 (skipped) when
// `npm ci` has not been run in this folder.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const extension = path.join(root, 'editors/vscode');
if (!existsSync(path.join(here, 'node_modules/vscode-textmate'))) {
  console.log('grammar test skipped: run "npm ci" in tests/grammar first');
  process.exit(77);
}

const { test } = await import('node:test');
const assert = (await import('node:assert/strict')).default;
const textmate = (await import('vscode-textmate')).default;
const oniguruma = (await import('vscode-oniguruma')).default;

const wasm = readFileSync(path.join(here, 'node_modules/vscode-oniguruma/release/onig.wasm'));
await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
const grammarPath = path.join(extension, 'syntaxes/yol.tmLanguage.json');
const registry = new textmate.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }),
  loadGrammar: async (scopeName) =>
    scopeName === 'source.yol'
      ? textmate.parseRawGrammar(readFileSync(grammarPath, 'utf8'), grammarPath)
      : null,
});
const grammar = await registry.loadGrammar('source.yol');

/** The scopes of every character of the line, from a tokenization that starts a fresh file. */
function scopesOfCharacters(line) {
  const { tokens, ruleStack } = grammar.tokenizeLine(line, textmate.INITIAL);
  const scopes = [];
  for (const token of tokens) {
    for (let i = token.startIndex; i < Math.min(token.endIndex, line.length); i++) {
      scopes[i] = token.scopes;
    }
  }
  return { scopes, ruleStack };
}

function describe(line, scopes) {
  const parts = [];
  for (let i = 0; i < line.length; ) {
    let j = i;
    while (j < line.length && scopes[j] === scopes[i]) j++;
    parts.push(`  ${JSON.stringify(line.slice(i, j))}: ${scopes[i].slice(1).join(' ') || '-'}`);
    i = j;
  }
  return parts.join('\n');
}

const PLAIN = null;

/**
 * Checks each [text, scope] of `expected`, found in the line in order: every character of the
 * text has the scope, the characters just before and after it do not. PLAIN: no scope beyond
 * the language's own.
 */
function check(line, expected) {
  const { scopes } = scopesOfCharacters(line);
  const has = (i, scope) => i >= 0 && i < line.length && scopes[i].includes(scope);
  let from = 0;
  for (const [text, scope] of expected) {
    const start = line.indexOf(text, from);
    assert.ok(start >= 0, `${JSON.stringify(text)} is not in ${JSON.stringify(line)}`);
    const end = start + text.length;
    const where = `${JSON.stringify(text)} in ${JSON.stringify(line)}:\n${describe(line, scopes)}`;
    for (let i = start; i < end; i++) {
      if (scope === PLAIN) {
        assert.equal(scopes[i].length, 1, `expected no scope for ${where}`);
      } else {
        assert.ok(has(i, scope), `expected ${scope} for ${where}`);
      }
    }
    if (scope !== PLAIN) {
      assert.ok(!has(start - 1, scope) && !has(end, scope), `${scope} runs past ${where}`);
    }
    from = end;
  }
}

const LABEL = 'entity.name.label.yol';
const COLON = 'punctuation.separator.label.yol';
const BASE = 'keyword.other.mnemonic.tms9900.yol';
const EXTENDED = 'keyword.other.mnemonic.tms9900-extended.yol';
const TMS99000 = 'keyword.other.mnemonic.tms99000.yol';
const DIRECTIVE = 'keyword.control.directive.yol';
const CONDITIONAL = 'keyword.control.conditional.yol';
const MACRO = 'keyword.control.macro.yol';
const MACRO_NAME = 'entity.name.function.macro.yol';
const MACRO_CALL = 'support.function.macro.yol';
const PARAMETER = 'variable.parameter.macro.yol';
const EQUATE = 'entity.name.constant.yol';
const REGISTER = 'variable.language.register.yol';
const HEX = 'constant.numeric.hex.yol';
const DECIMAL = 'constant.numeric.decimal.yol';
const CHARACTER = 'constant.character.yol';
const SINGLE = 'string.quoted.single.yol';
const DOUBLE = 'string.quoted.double.yol';
const OTHER = 'string.quoted.other.yol';
const FIELD = 'comment.line.field.yol';
const SEMICOLON = 'comment.line.semicolon.yol';
const STAR = 'comment.line.asterisk.yol';
const COMMA = 'punctuation.separator.yol';
const SYMBOLIC = 'keyword.operator.symbolic.yol';
const INDIRECT = 'keyword.operator.indirect.yol';
const ARITHMETIC = 'keyword.operator.arithmetic.yol';
const LOCATION = 'variable.language.location-counter.yol';
const LIST_OPTION = 'support.constant.list-option.yol';

const CASES = [
  // Labels: a word in the first column, or a word followed by a colon.
  ['START  LWPI MYWS', [['START', LABEL], ['LWPI', BASE], ['MYWS', PLAIN]]],
  ['LOOP:  DEC  R1', [['LOOP', LABEL], [':', COLON], ['DEC', BASE], ['R1', REGISTER]]],
  ['LOOP:DEC R1', [['LOOP', LABEL], ['DEC', BASE]]],
  ['       NEXT: INC R2', [['NEXT', LABEL], [':', COLON], ['INC', BASE], ['R2', REGISTER]]],
  ['LOOP', [['LOOP', LABEL]]],
  ['MOV    R1 R2', [['MOV', LABEL], ['R1', MACRO_CALL], ['R2', REGISTER]]],
  ['loop   mov  r1,r2       lower case', [['loop', LABEL], ['mov', BASE], ['r1', REGISTER],
    ['r2', REGISTER], ['lower case', FIELD]]],

  // The comment field: after the operands and a blank, and after an operation without operands.
  ['LOOP   DEC  R1          count down', [['DEC', BASE], ['R1', REGISTER], ['count down', FIELD]]],
  ['       MOV  R1,@TABLE+2(R3)  copy, then go on', [['R1', REGISTER], [',', COMMA], ['@', SYMBOLIC],
    ['TABLE', PLAIN], ['+', ARITHMETIC], ['2', DECIMAL], ['R3', REGISTER],
    ['copy, then go on', FIELD]]],
  ['       MOV  *R1+ , R2   blanks around the comma', [['*', INDIRECT], ['R1', REGISTER],
    ['+', ARITHMETIC], [',', COMMA], ['R2', REGISTER], ['blanks around the comma', FIELD]]],
  ['LOOP\tDEC\tR1\tcount, with tabs', [['LOOP', LABEL], ['DEC', BASE], ['R1', REGISTER],
    ['count, with tabs', FIELD]]],
  ['       RT   return to caller', [['RT', BASE], ['return to caller', FIELD]]],
  ['\tRT\treturn', [['RT', BASE], ['return', FIELD]]],
  ['       RTWP', [['RTWP', BASE]]],
  ['       IDLE R1 is no operand here', [['IDLE', BASE], ['R1 is no operand here', FIELD]]],
  ['       NOP  ; a semicolon comment', [['NOP', BASE], ['; a semicolon comment', SEMICOLON]]],
  ['       IDLE;wait', [['IDLE', BASE], [';wait', SEMICOLON]]],
  ['       JMP  LOOP;no blank before', [['JMP', BASE], ['LOOP', PLAIN], [';no blank before', SEMICOLON]]],
  ['       END  START the operand is not read', [['END', DIRECTIVE],
    ['START the operand is not read', FIELD]]],
  ['       EVEN now at a word', [['EVEN', DIRECTIVE], ['now at a word', FIELD]]],
  ['       PAGE', [['PAGE', DIRECTIVE]]],
  ['       DEF  START,MAIN   exported', [['DEF', DIRECTIVE], ['START', PLAIN], [',', COMMA],
    ['MAIN', PLAIN], ['exported', FIELD]]],
  ['       DATA 1,,2', [['1', DECIMAL], [',,', COMMA], ['2', DECIMAL]]],

  // Comment lines.
  ['* a comment line: MOV R1,R2', [['* a comment line: MOV R1,R2', STAR]]],
  ['*', [['*', STAR]]],
  ['   ; indented comment', [['; indented comment', SEMICOLON]]],
  ['; MOV R1,R2', [['; MOV R1,R2', SEMICOLON]]],
  ['       B    *R11             return', [['B', BASE], ['*', INDIRECT], ['R11', REGISTER],
    ['return', FIELD]]],

  // Conditional assembly.
  ['       IFEQ DEBUG   only in a debugging build', [['IFEQ', CONDITIONAL], ['DEBUG', PLAIN],
    ['only in a debugging build', FIELD]]],
  ['       IF   FAST', [['IF', CONDITIONAL]]],
  ['       ELSE this is comment', [['ELSE', CONDITIONAL], ['this is comment', FIELD]]],
  ['       ENDIF  back to normal', [['ENDIF', CONDITIONAL], ['back to normal', FIELD]]],
  ['       else', [['else', CONDITIONAL]]],
  ['       B    @ELSEWHERE', [['B', BASE], ['ELSEWHERE', PLAIN]]],

  // Constants.
  ['       LI   R0,>1F00     hex', [['R0', REGISTER], ['>1F00', HEX], ['hex', FIELD]]],
  ['       DATA 10,-2,>ffff,\'A\',\'AB\'', [['10', DECIMAL], ['-', ARITHMETIC], ['2', DECIMAL],
    ['>ffff', HEX], ["'A'", CHARACTER], ["'AB'", CHARACTER]]],
  ['       LI   R1,>41+\'A\'', [['>41', HEX], ['+', ARITHMETIC], ["'A'", CHARACTER]]],
  ['       JMP  $-2', [['$', LOCATION], ['-', ARITHMETIC], ['2', DECIMAL]]],
  ['       LI   R16,R1X', [['R16', PLAIN], ['R1X', PLAIN]]],
  ['       AORG >A000       cartridge space', [['AORG', DIRECTIVE], ['>A000', HEX],
    ['cartridge space', FIELD]]],

  // Quoted operands hold blanks, commas and semicolons; a quote inside a token does not.
  ["       DATA ' ',' A'    two blanks", [["' '", CHARACTER], [',', COMMA], ["' A'", CHARACTER],
    ['two blanks', FIELD]]],
  ["       BYTE 'A B',0", [["'A B'", SINGLE], [',', COMMA], ['0', DECIMAL]]],
  ["       DATA 'A;',1", [["'A;'", CHARACTER], ['1', DECIMAL]]],
  ["       DATA 'AB';comment", [["'AB'", CHARACTER], [';comment', SEMICOLON]]],
  ["       LI   R1,1+' '", [['R1', REGISTER], ['1', DECIMAL], ["'", PLAIN], ["'", FIELD]]],
  ['       COPY "my defs.inc"   shared equates', [['COPY', DIRECTIVE], ['"my defs.inc"', DOUBLE],
    ['shared equates', FIELD]]],
  ["       TEXT 'HELLO, WORLD'  greeting", [['TEXT', DIRECTIVE], ["'HELLO, WORLD'", SINGLE],
    ['greeting', FIELD]]],
  ["       TEXT 'IT''S; OK'", [["'IT''S; OK'", SINGLE]]],
  ['       TEXT /A B/ slashes', [['/A B/', OTHER], ['slashes', FIELD]]],
  ["       TEXT 'NO END", [["'NO END", SINGLE]]],
  ["       IDT  'HELLO'      program name", [['IDT', DIRECTIVE], ["'HELLO'", SINGLE],
    ['program name', FIELD]]],
  ["       TITL 'MY PROGRAM TITLE'", [['TITL', DIRECTIVE], ["'MY PROGRAM TITLE'", SINGLE]]],
  ['       LIST "out.l99"', [['LIST', DIRECTIVE], ['"out.l99"', DOUBLE]]],
  ['       LIST MNEVER,TEXT  quiet expansions', [['MNEVER', LIST_OPTION], ['TEXT', LIST_OPTION],
    ['quiet expansions', FIELD]]],

  // Equates and macros.
  ['ROWLEN EQU  32                 characters per row', [['ROWLEN', EQUATE], ['EQU', DIRECTIVE],
    ['32', DECIMAL], ['characters per row', FIELD]]],
  ['FILL   MACRO  count,value', [['FILL', MACRO_NAME], ['MACRO', MACRO], ['count,value', FIELD]]],
  ['       MOV  %1,%2', [['%1', PARAMETER], ['%2', PARAMETER]]],
  ['       ENDM  end of FILL', [['ENDM', MACRO], ['end of FILL', FIELD]]],
  ["       FILL 24*ROWLEN,' '      ; %1 is 24*ROWLEN", [['FILL', MACRO_CALL], ['24', DECIMAL],
    ['*', ARITHMETIC], ['ROWLEN', PLAIN], ["' '", CHARACTER], ['; %1 is 24*ROWLEN', SEMICOLON]]],
  ['       SWAP R3 , R4  swapped', [['SWAP', MACRO_CALL], ['R3', REGISTER], ['R4', REGISTER],
    ['swapped', FIELD]]],

  // The other instruction sets; a longer word is the four-letter mnemonic it begins with.
  ['       DIVS R2', [['DIVS', EXTENDED], ['R2', REGISTER]]],
  ['       AM   @A,@B', [['AM', TMS99000]]],
  ['       CRI  convert', [['CRI', TMS99000], ['convert', FIELD]]],
  ['       MOVBX R1,R2  taken as MOVB', [['MOVBX', BASE], ['R1', REGISTER], ['taken as MOVB', FIELD]]],
  ['       MOVX R1', [['MOVX', MACRO_CALL], ['R1', REGISTER]]],
];

test('each token of a source line gets the scope of its reading', () => {
  for (const [line, expected] of CASES) check(line, expected);
});

test('empty and blank lines have no scopes', () => {
  for (const line of ['', '   ', '\t']) {
    const { scopes } = scopesOfCharacters(line);
    assert.ok(scopes.every((s) => s.length === 1), JSON.stringify(line));
  }
});

const SET_SCOPES = { ' ': BASE, g: EXTENDED, h: TMS99000 };

/** The rows of the assembler's own opcode table: mnemonic, format letter, instruction set. */
function opcodeRows() {
  const text = readFileSync(path.join(root, 'src/encoding/opcode_table.cpp'), 'utf8');
  const rows = [...text.matchAll(/\{"([A-Z0-9 ]{4})", '([A-Z])', '([ gh])', 0x[0-9A-F]{4}\}/g)];
  assert.ok(rows.length > 0, 'no rows found in the opcode table');
  return rows.map(([, name, format, set]) => ({ name: name.trim(), format, set }));
}

test('every mnemonic of the opcode table has its set, and only operands where it takes any', () => {
  for (const { name, format, set } of opcodeRows()) {
    const variants = [name, name.toLowerCase()];
    if (name.length === 4) variants.push(`${name}X`);
    for (const word of variants) {
      const expected = format === 'A'
        ? [[word, SET_SCOPES[set]], ['R1 note', FIELD]]
        : [[word, SET_SCOPES[set]], ['R1', REGISTER], ['note', FIELD]];
      check(`       ${word} R1 note`, expected);
    }
  }
});

test('every directive of the assembler is a directive keyword', () => {
  const text = readFileSync(path.join(root, 'src/directives/dispatch.cpp'), 'utf8');
  const names = [...text.matchAll(/\{"([A-Z]+)", directive_\w+[,}]/g)].map((m) => m[1]);
  assert.ok(names.length > 0, 'no directives found in the dispatch table');
  for (const name of names) {
    const { scopes } = scopesOfCharacters(`       ${name}`);
    assert.ok(scopes[7].some((s) => s.startsWith('keyword.control.')), `${name}:\n${describe(`       ${name}`, scopes)}`);
  }
});

test('no line leaves a rule open for the next one', () => {
  const lines = CASES.map(([line]) => line);
  const examples = path.join(root, 'examples');
  for (const file of readdirSync(examples).filter((name) => /\.(yol|a99|inc)$/.test(name))) {
    lines.push(...readFileSync(path.join(examples, file), 'latin1').split(/\r?\n/));
  }
  for (const line of lines) {
    const { ruleStack } = scopesOfCharacters(line);
    assert.equal(ruleStack.depth, 1, `a rule is still open after ${JSON.stringify(line)}`);
  }
});

// The problem matcher's patterns, as VS Code applies them: each to one line of standard error.
const manifest = JSON.parse(readFileSync(path.join(extension, 'package.json'), 'utf8'));
const matchers = Object.fromEntries(manifest.contributes.problemMatchers.map((m) => [m.name, m]));

/** What a matcher takes from one line: [file, line, column, severity, message], or null. */
function matchLine(matcherName, line) {
  const { pattern } = matchers[matcherName];
  const match = new RegExp(pattern.regexp).exec(line);
  if (!match) return null;
  return ['file', 'line', 'column', 'severity', 'message'].map((key) =>
    pattern[key] === undefined ? undefined : match[pattern[key]]);
}

const U = undefined;
const COPY_FAILED = "prog.yol: fatal error: Can't open COPY file defs.inc, status=0";
const DIAGNOSTICS = [
  ['yol', 'prog.yol:12:8: error: Undefined symbol: LOOPX',
    ['prog.yol', '12', '8', 'error', 'Undefined symbol: LOOPX']],
  ['yol', 'inc/defs.inc:3:1: warning: WARNING: Using R0 is really symbolic addressing',
    ['inc/defs.inc', '3', '1', 'warning', 'WARNING: Using R0 is really symbolic addressing']],
  ['yol', 'prog.yol:40: error: Too many parameters in macro call',
    ['prog.yol', '40', U, 'error', 'Too many parameters in macro call']],
  ['yol', 'prog.yol:40: note: in expansion of macro FILL defined at defs.inc:7',
    ['prog.yol', '40', U, 'note', 'in expansion of macro FILL defined at defs.inc:7']],
  ['yol', 'C:\\src\\prog.yol:5:2: error: Invalid hex constant: >1G',
    ['C:\\src\\prog.yol', '5', '2', 'error', 'Invalid hex constant: >1G']],
  ['yol', 'prog.yol:7: fatal error: Token too big: ABC',
    ['prog.yol', '7', U, 'fatal error', 'Token too big: ABC']],
  ['yol', COPY_FAILED, null],
  ['yol-fatal', COPY_FAILED, ['prog.yol', U, U, U, "Can't open COPY file defs.inc, status=0"]],
  ['yol-fatal', 'prog.yol:12:8: error: Undefined symbol: LOOPX', null],
  ['yol', 'Errors: 1', null],
  ['yol', '\tUndefined symbol: LOOPX', null],
];

test('the problem matchers read the GNU-style messages and nothing else', () => {
  for (const [matcher, line, expected] of DIAGNOSTICS) {
    assert.deepEqual(matchLine(matcher, line), expected, `${matcher} on ${JSON.stringify(line)}`);
  }
});

test('the manifest names files that exist, and the task template uses its matchers', () => {
  const { languages, grammars } = manifest.contributes;
  JSON.parse(readFileSync(path.join(extension, languages[0].configuration), 'utf8'));
  const shipped = JSON.parse(readFileSync(path.join(extension, grammars[0].path), 'utf8'));
  assert.equal(grammars[0].scopeName, shipped.scopeName);
  assert.equal(grammars[0].language, languages[0].id);
  const template = JSON.parse(readFileSync(path.join(extension, 'templates/tasks.json'), 'utf8'));
  for (const task of template.tasks) {
    assert.ok(task.args.includes('--diagnostics=gnu'), task.label);
    for (const matcher of task.problemMatcher) {
      assert.ok(matcher.base.slice(1) in matchers, `${task.label}: no matcher ${matcher.base}`);
    }
  }
});

const yol = process.argv[2];

test('every message yol writes with --diagnostics=gnu is read by one matcher', { skip: !yol }, () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'yol-matcher-'));
  try {
    const sources = {
      'errors.yol': ['START  MOV  R1,@NOPE', '       LI   R0,>1G', 'M      MACRO',
        '       DATA %1,%2', '       ENDM', '       M    1', '       COPY "inc.yol"', '       END'],
      'inc.yol': ['       CLR  @UNDEF'],
      'fatal.yol': ['       COPY "missing.inc"', '       END'],
    };
    for (const [name, lines] of Object.entries(sources)) {
      writeFileSync(path.join(folder, name), `${lines.join('\n')}\n`);
    }
    const messages = [];
    for (const name of ['errors', 'fatal']) {
      const run = spawnSync(path.resolve(yol), ['--diagnostics=gnu', name], { cwd: folder, encoding: 'latin1' });
      messages.push(...run.stderr.split('\n').filter((line) => line !== ''));
    }
    assert.ok(messages.length >= 6, messages.join('\n'));
    for (const message of messages) {
      const reads = Object.keys(matchers).map((name) => matchLine(name, message)).filter(Boolean);
      assert.equal(reads.length, 1, `${JSON.stringify(message)} is read by ${reads.length} matchers`);
      const [file, line] = reads[0];
      assert.ok(file in sources, `${JSON.stringify(message)} names no file of the run`);
      assert.ok(line === undefined || Number(line) >= 1, JSON.stringify(message));
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
