// One call of the application into its page: the function at a path from window, run with
// JSON arguments; the answer is JSON text {"s": "ok", "v": result}, {"s": "missing"} or
// {"s": "threw", "m": message}. The application appends the two literals it calls with.
(function (path, args) {
    'use strict';
    try {
        let self = window;
        let fn = window;
        for (const key of path.split('.')) {
            if (fn === null || (typeof fn !== 'object' && typeof fn !== 'function') ||
                !(key in fn))
                return JSON.stringify({s: 'missing'});
            self = fn;
            fn = fn[key];
        }
        if (typeof fn !== 'function') return JSON.stringify({s: 'missing'});
        const result = JSON.stringify(Reflect.apply(fn, self, args));
        return '{"s":"ok","v":' + (result === undefined ? 'null' : result) + '}';
    } catch (error) {
        return JSON.stringify({s: 'threw', m: String(error instanceof Error ? error.message : error)});
    }
})
