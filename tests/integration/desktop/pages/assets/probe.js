// Runs once in the main window: calls commands and services through the real
// bridge and reports every outcome as one history entry the test reads back.
const bridge = window.quendrava;

const outcome = (promise) =>
  promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));

async function body(path) {
  const response = await fetch(path);
  return { type: response.headers.get('content-type'), text: await response.text(),
           csp: response.headers.get('content-security-policy') };
}

async function run() {
  const report = { bridge: typeof bridge };
  if (!bridge) return;
  report.update = await outcome(bridge.invoke('update_settings', { updates: { language: 'de' } }));
  report.unknown = await outcome(bridge.invoke('is_recordin'));
  report.missing = await outcome(bridge.invoke('set_auth_token', {}));
  report.shortcuts = await outcome(bridge.invoke('get_shortcuts'));
  report.task = await outcome(bridge.invoke('stream_chunk'));
  report.appName = await outcome(bridge.service('app', 'name'));
  report.exit = await outcome(bridge.service('process', 'exit', { code: 3 }));
  report.execute = await outcome(bridge.service('opener', 'execute', { program: 'sh' }));
  report.autostart = await outcome(bridge.service('autostart', 'is_enabled'));
  report.notify = await outcome(bridge.service('notification', 'notify', { title: 'Probe', body: 'from the page' }));

  const main = await body('/index.html');
  report.serving = {
    root: (await body('/')).text === main.text,
    overlay: (await body('/overlay')).text === (await body('/overlay.html')).text,
    unknown: (await body('/settings')).text === main.text,
    folder: (await body('/sub/')).text.includes('sub folder page'),
    encoded: (await body('/assets/with%20space.txt')).text.includes('name has a space'),
    type: main.type,
    scriptType: (await body('/assets/probe.js')).type,
    csp: main.csp,
  };
  await bridge.invoke('save_history_entry', { text: 'main:' + JSON.stringify(report) });

  // The test leaves the address of its loopback server as a history entry.
  const history = await bridge.invoke('load_history');
  const remoteEntry = history.find((entry) => entry.text.startsWith('remote:'));
  const REMOTE = remoteEntry && remoteEntry.text.slice('remote:'.length);
  if (REMOTE) {
    // A remote frame and then a remote navigation: neither may load here.
    const frame = document.createElement('iframe');
    frame.src = REMOTE + '/frame.html';
    document.body.appendChild(frame);
    setTimeout(() => { location.href = REMOTE + '/remote.html'; }, 300);
    setTimeout(() => bridge.invoke('save_history_entry', { text: 'main:still-here ' + location.href }), 1500);
  }
}

run();
