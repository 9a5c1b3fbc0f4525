// The indicator window's page reports that the bridge reached it.
const bridge = window.quendrava;
if (bridge) {
  bridge.invoke('get_settings').then(() => bridge.invoke('save_history_entry', { text: 'overlay:bridge-ok' }));
}
