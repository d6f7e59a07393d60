// The application's end of the message bridge inside a page, run in the application's own
// script world, which the page's scripts cannot reach. It alone holds the channel to the
// application (qt.webChannelTransport exists in this world only) and carries the page's
// messages (JSON text in events on the document) to it and the answers back. It starts only
// in the main frame of a page of the application's own scheme.
(function () {
    'use strict';
    if (location.protocol !== 'quorvel:' || location.host !== 'app' || window !== window.top)
        return;
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return;

    /* QWEBCHANNEL */

    let port = null;
    const waiting = [];
    document.addEventListener('quorvel-bridge-out', function (event) {
        if (typeof event.detail !== 'string') return;
        if (port) port.post(event.detail);
        else waiting.push(event.detail);
    });
    new QWebChannel(qt.webChannelTransport, function (channel) {
        port = channel.objects.quorvelBridge;
        port.answered.connect(function (text) {
            document.dispatchEvent(new CustomEvent('quorvel-bridge-in', {detail: text}));
        });
        waiting.splice(0).forEach(function (text) { port.post(text); });
    });
})();
