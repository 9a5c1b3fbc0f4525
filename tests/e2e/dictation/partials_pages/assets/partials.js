// Asks for the partial text every 300 ms, never waiting for earlier answers:
// a page that keeps many stream_chunk calls in flight while a recording runs
// (outside a recording each call answers null at once).
const bridge = window.quendrava;
setInterval(() => bridge.invoke('stream_chunk').catch(() => {}), 300);
