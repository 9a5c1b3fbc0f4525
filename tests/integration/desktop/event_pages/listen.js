// Each page reports that it is ready, then reports every "test-event" it
// hears. A second subscription is released at once and must hear nothing.
const bridge = window.quendrava;
const page = location.pathname;
bridge.listen('test-event', (payload) => bridge.invoke('heard', { page, payload }));
const release = bridge.listen('test-event', (payload) => bridge.invoke('heard', { page, payload, released: true }));
release();
bridge
  .service('app', 'version')
  .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))
  .then((service) => bridge.invoke('ready', { page, service }));
