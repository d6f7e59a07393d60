// The page's end of the application's message bridge, in the page's own script world:
//   quorvel.send(name, ...args)   hands the arguments to the application's handler `name`;
//   quorvel.call(name, ...args)   the same, as a Promise of the handler's answer (rejected
//                                 when the application has no such handler).
// Arguments travel as JSON text (what JSON cannot hold turns null).
(function () {
    'use strict';
    if (location.protocol !== 'quorvel:' || window !== window.top || 'quorvel' in window) return;

    const waiting = new Map();
    let last = 0;
    const post = function (name, args, id) {
        const text = JSON.stringify({n: String(name), a: args, c: id});
        document.dispatchEvent(new CustomEvent('quorvel-bridge-out', {detail: text}));
    };
    document.addEventListener('quorvel-bridge-in', function (event) {
        let answer;
        try {
            answer = JSON.parse(event.detail);
        } catch (_) {
            return;
        }
        const call = waiting.get(answer.c);
        if (!call) return;
        waiting.delete(answer.c);
        if ('e' in answer) call.reject(new Error(answer.e));
        else call.resolve(answer.v);
    });
    Object.defineProperty(window, 'quorvel', {
        value: Object.freeze({
            send: function (name, ...args) {
                post(name, args);
            },
            call: function (name, ...args) {
                const id = ++last;
                const answer = new Promise(function (resolve, reject) {
                    waiting.set(id, {resolve: resolve, reject: reject});
                });
                try {
                    post(name, args, id);
                } catch (error) {
                    waiting.delete(id);
                    return Promise.reject(error);
                }
                return answer;
            },
        }),
    });
})();
