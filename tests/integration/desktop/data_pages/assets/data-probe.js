// Sends the page input that used to get through or forge log lines, then
// saves the outcomes as one history entry the test reads back.
const bridge = window.quendrava;

const outcome = (promise) =>
  promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));

async function run() {
  if (!bridge) return;
  // A valid message followed by NUL and junk: it must be refused whole, so
  // this update never happens.
  document.dispatchEvent(new CustomEvent('quendrava-bridge-message', {
    detail: '{"id":900,"kind":"invoke","command":"update_settings","args":{"updates":{"language":"nul"}}}\u0000junk {',
  }));
  const report = {};
  report.forged = await outcome(bridge.invoke('change_shortcut',
    { action: 'dictate\n[Forged] line', shortcutStr: 'ctrl+alt+KeyQ' }));
  report.flood = await outcome(bridge.invoke('change_shortcut',
    { action: 'x'.repeat(1 << 20), shortcutStr: 'ctrl+alt+KeyQ' }));
  report.settings = await outcome(bridge.invoke('get_settings'));
  await bridge.invoke('save_history_entry', { text: 'data:' + JSON.stringify(report) });
}

run();
