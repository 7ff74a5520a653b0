// The page runtime: the browser code every page of the server shares. The
// bootstrap page loads it alone and calls qbinit; an app page loads it after
// vue.js and the UI library, and its Vue instance takes the methods below
// through the mixin qbpage and Vue.prototype, where the page's lines, the
// plug-ins' templates and the scripts of update replies call them by name
// (this.qbsend(...)).
//
// Every message to the server leaves through one ordered queue; every
// request of the page, plug-ins' own included, passes one retry and
// recovery policy (qbrequest).
//
// Not in strict mode on purpose: update replies and qbevent's value
// expressions are evaluated here as the page's own script was.
(function (window, document) {
  // applied: the number of the last numbered update the page applied; held:
  // those that came before one they follow (a push may overtake a reply).
  var page = {leaving: false, notice: null, applied: 0, held: {}, gap: 0, channel: null};
  var queue = {last: Promise.resolve(), waiting: {}};
  // The page's texts in its language (locale/<language>.js, loaded before
  // this): the UI library's, and the runtime's own by their English words.
  var lang = window.qblang || {ui: null, qb: {}};

  function say(text) {
    return lang.qb[text] || text;
  }

  function never() {
    return new Promise(function () {});
  }

  // escape() as the server reads it back: "/" as %2F (or the browser folds a
  // "/../" in a value out of the path), and the quote and braces as %u00XX,
  // since the server reads %22, %7B and %7D as the message's own.
  function escapeText(value) {
    return escape(value).replace(/\//g, '%2F').replace(/%(22|7B|7D)/g, '%u00$1');
  }

  // 1 desktop, 2 Android, 3 iPhone, 4 tablet, 0 anything else.
  function os() {
    var ua = navigator.userAgent,
      windowsPhone = /Windows Phone/.test(ua),
      symbian = /SymbianOS/.test(ua) || windowsPhone,
      android = /Android/.test(ua),
      firefox = /Firefox/.test(ua),
      tablet = /iPad|PlayBook/.test(ua) || (android && !/Mobile/.test(ua)) || (firefox && /Tablet/.test(ua)),
      phone = /iPhone/.test(ua) && !tablet,
      desktop = !phone && !android && !symbian;
    return desktop ? 1 : android ? 2 : phone ? 3 : tablet ? 4 : 0;
  }

  // The screen facts, one list: init sends them all, and so does every
  // change of the window's size (which also names the screen's size
  // "width" and "height").
  function facts() {
    var root = document.documentElement, body = document.body || root, screen = window.screen;
    return {
      os: os(),
      clientwidth: root.clientWidth,
      clientheight: root.clientHeight,
      bodywidth: body.clientWidth,
      bodyheight: body.clientHeight,
      innerwidth: window.innerWidth,
      innerheight: window.innerHeight,
      screenwidth: screen.width,
      screenheight: screen.height,
      availwidth: screen.availWidth,
      availheight: screen.availHeight,
      devicepixelratio: window.devicePixelRatio,
      orientation: String(window.orientation)
    };
  }

  // Element UI, once the page has it (the bootstrap page has not).
  function element() {
    var P = window.Vue && window.Vue.prototype;
    return P && P.$alert ? P : null;
  }

  // Timers outlive document.open(): every one of the old page goes, or the
  // old form's heartbeat keeps its session alive for ever.
  function stopTimers() {
    var last = window.setTimeout(function () {}, 0);
    for (var id = 1; id <= last; id++) {
      window.clearTimeout(id);
      window.clearInterval(id);
    }
  }

  function quiet() {
    if (page.notice) page.notice.close();
    page.notice = null;
  }

  function reconnecting() {
    var E = element();
    if (!page.notice && E) page.notice = E.$message({message: say('Reconnecting\u2026'), type: 'warning', duration: 0});
  }

  // The page stops here and says why; only the user reloads it.
  function giveUp(text) {
    if (page.leaving) return;
    page.leaving = true;
    closeChannel();
    stopTimers();
    quiet();
    text = text || say('The server cannot be reached.');
    var E = element();
    if (E) {
      E.$alert(text, say('Info'), {confirmButtonText: say('Reload'), showClose: false, type: 'warning',
        callback: function () { location.reload(); }});
      return;
    }
    var said = document.createElement('p'), reload = document.createElement('button');
    said.textContent = text;
    reload.textContent = say('Reload');
    reload.onclick = function () { location.reload(); };
    document.body.innerHTML = '';
    document.body.appendChild(said);
    document.body.appendChild(reload);
  }

  // The form is gone (its server restarted): the app's address opens a new
  // session. A page that keeps coming back to this stops instead.
  function restart() {
    if (page.leaving) return;
    var now = Date.now(), seen = [];
    try {
      seen = JSON.parse(sessionStorage.getItem('qbreloads') || '[]').filter(function (t) { return now - t < 60000; });
    } catch (e) {}
    if (seen.length >= 3) return giveUp(say('This page was restarted several times in a row.'));
    seen.push(now);
    try {
      sessionStorage.setItem('qbreloads', JSON.stringify(seen));
    } catch (e) {}
    page.leaving = true;
    closeChannel();
    stopTimers();
    quiet();
    var E = element();
    if (E) E.$notify.info({title: say('Info'), message: say('This page was restarted'), duration: 0, showClose: false});
    window.setTimeout(function () { location.reload(); }, 1500);
  }

  // The one retry and recovery policy, for every request of the page: the
  // text of a 2xx answer, or a rejection with the answer's status. A gone
  // form restarts the page; a request that finds no server (or a proxy or a
  // draining server that says so) is sent again after 1, 2, 4 and 8 s, then
  // the page gives up. A request marked any (the init, which has no form
  // yet) is sent again without the page's number, so that any server may
  // take it. A page that is leaving lets nothing settle.
  function request(address, options, any) {
    var tries = 0;
    options = options || {};
    function again() {
      if (++tries > 4) {
        giveUp();
        return never();
      }
      reconnecting();
      if (any && options.headers) delete options.headers.shuntflag;
      return new Promise(function (done) { window.setTimeout(done, 1000 << (tries - 1)); }).then(attempt);
    }
    function attempt() {
      return fetch(address, options).then(function (resp) {
        if (page.leaving) return never();
        if (resp.status === 404 && resp.headers.get('x-quibo-session') === 'gone') {
          restart();
          return never();
        }
        if ([502, 503, 504].indexOf(resp.status) >= 0) return again();
        if (!resp.ok) {
          var error = new Error('HTTP ' + resp.status);
          error.status = resp.status;
          throw error;
        }
        quiet();
        return resp.text();
      }, function () {
        return page.leaving ? never() : again();
      });
    }
    return attempt();
  }

  // The free texts of a message ("v", "t") are escaped as it leaves, so a
  // value replaced while it waited is escaped once.
  function wire(message) {
    var out = {};
    for (var name in message) {
      var value = message[name];
      out[name] = (name === 'v' || name === 't') && value !== undefined ? escapeText(String(value)) : value;
    }
    return JSON.stringify(out);
  }

  // The one sender: every message of the page goes out here, one at a time
  // in the order sent, so that a click never overtakes the text typed before
  // it. A message sent with a key takes the place of the waiting one of the
  // same key: typing, ticks, scrolling, resizing. One sent last (a key
  // event) drops the waiting one and goes at the end instead, so that a key
  // never overtakes the text typed before it. apply takes the reply's data,
  // once per message that went out.
  function send(message, shunt, key, apply, any, last) {
    var waiting = key && queue.waiting[key];
    if (waiting && !last) {
      waiting.message = message;
      return waiting.done;
    }
    if (waiting) waiting.dropped = true;
    var entry = {message: message};
    if (key) queue.waiting[key] = entry;
    entry.done = queue.last.then(function () {
      if (key && queue.waiting[key] === entry) delete queue.waiting[key];
      if (entry.dropped) return null;
      var headers = {};
      if (shunt !== undefined) headers.shuntflag = shunt;
      return request(wire(entry.message), {headers: headers}, any);
    }).then(function (data) {
      if (!entry.dropped) apply(data);
    });
    queue.last = entry.done.then(function () {}, function () {});
    return entry.done;
  }

  function closeChannel() {
    var channel = page.channel;
    page.channel = null;
    if (channel) channel.close();
  }

  // A reply's page replaces the document; the window and its globals stay.
  function writePage(html) {
    stopTimers();
    closeChannel();
    document.open();
    document.write(html);
    document.close();
    // The written page runs a runtime of its own; this one is done.
    page.leaving = true;
  }

  // The bootstrap page's one call: its own members (address and parameters,
  // as JSON text) and the page's number. The answer is the app's page,
  // written over this one.
  window.qbinit = function (members, shunt) {
    var message = JSON.parse(members), measured = facts();
    for (var name in measured) message[name] = measured[name];
    send(message, shunt, undefined, function (data) {
      var reply = JSON.parse(decodeURIComponent(String(data)));
      if (reply.m === 'html') writePage(String(reply.o));
      else console.log('resp.data error!');
    }, true).catch(function (error) {
      console.log(error);
    });
  };
  // Kept for pages' own scripts, which found it in the bootstrap page.
  window.os = os;
  // For plug-ins' and pages' own requests: the page's retry and recovery.
  window.qbrequest = request;

  if (!window.Vue) return;

  if (lang.ui && window.ELEMENT && window.ELEMENT.locale) window.ELEMENT.locale(lang.ui);
  var P = window.Vue.prototype;
  P.qbsay = say;
  P.qbsetcookie = function (c_name, value, expiredays) {
    var exdate = new Date();
    exdate.setDate(exdate.getDate() + expiredays);
    // A page served over HTTPS keeps its cookies off plain HTTP.
    document.cookie = c_name + '=' + escape(value) + ((expiredays == null) ? '' : ';expires=' + exdate.toGMTString()) +
      (location.protocol === 'https:' ? ';secure' : '');
  };
  P.qbgetcookie = function (name) {
    var arr = document.cookie.match(new RegExp('(^| )' + name + '=([^;]*)(;|$)'));
    return arr ? unescape(arr[2]) : '';
  };
  P.qbescape = escapeText;
  P.qbstoptimers = stopTimers;
  P.qbgiveup = giveUp;
  P.qbrestart = restart;
  // An update runs as the page's script with the instance as this; another
  // form's page replaces this one.
  P.qbapply = function (resp) {
    if (resp.m === 'update') eval(String(resp.o));
    else if (resp.m === 'showform') writePage(String(resp.o));
  };
  // A reply or a push. Numbered updates are applied in their order, each
  // once: one that comes before the one it follows waits for it, and a gap
  // that stays reopens the channel, whose server then sends the whole page.
  P.procResp = function (data) {
    var resp = JSON.parse(decodeURIComponent(String(data)));
    if (!resp.n) return this.qbapply(resp);
    if (resp.n <= page.applied) return;
    page.held[resp.n] = resp;
    while (page.held[page.applied + 1]) {
      var next = page.held[++page.applied];
      delete page.held[page.applied];
      this.qbapply(next);
    }
    window.clearTimeout(page.gap);
    if (Object.keys(page.held).length) page.gap = window.setTimeout(closeChannel, 3000);
  };
  // A message of the page, its reply applied.
  P.qbpost = function (message, key, last) {
    var me = this;
    return send(message, me.shuntflag, key, function (data) { me.procResp(data); }, undefined, last);
  };
  // An event of control c (name) of the form with handle h, the page's own
  // form without one (or 0); k set: the value replaces one of the same
  // control and event still waiting (typing), k 2: it goes last (keys).
  P.qbsend = function (c, v, e, h, k) {
    h = h || this.clientid;
    var message = {m: 'event', i: h, c: c, v: v == null ? '' : String(v), e: e};
    return this.qbpost(message, k ? h + '.' + c + '.' + e : undefined, k === 2).catch(function (x) {
      console.error('event ' + c + ': ' + x);
    });
  };
  // A tab change goes to the server, which says whether it happens.
  P.qbtabgate = function (n, h) {
    var me = this;
    return function (t) {
      if (t === me[n + '__tab']) return true;
      me.qbsend(n, t, 'onchange', h);
      return false;
    };
  };
  // Starts or stops timer n in the page; a tick still waiting to go out is
  // not sent twice.
  P.qbtimer = function (n, ms, on, h) {
    var me = this, k = n + '__tmr';
    clearInterval(window[k]);
    window[k] = on ? setInterval(function () { me.qbsend(n, '', 'ontimer', h, 1); }, ms) : 0;
    return on;
  };
  // Once the page is mounted: the heartbeat, and the scroll offset and screen
  // facts for a form that takes them.
  P.qbstart = function (options) {
    var me = this, h = me.clientid;
    if (options.scroll) {
      window.addEventListener('scroll', function () {
        var top = document.documentElement.scrollTop || document.body.scrollTop || window.pageYOffset;
        me.qbpost({m: 'event', i: h, c: '_scroll', v: top}, '_scroll');
      });
    }
    if (options.screen) {
      window.addEventListener('onorientationchange' in window ? 'orientationchange' : 'resize', function () {
        var message = {m: 'event', i: h, c: '_screen'}, measured = facts();
        for (var name in measured) message[name] = measured[name];
        message.width = measured.screenwidth;
        message.height = measured.screenheight;
        me.qbpost(message, '_screen');
      }, false);
    }
    var heart = window.setInterval(function () {
      me.qbpost({m: 'heart', i: h}, 'heart').catch(function () {
        clearInterval(heart);
        me.qbgiveup();
      });
    }, options.heartbeat);
    me.qbkeys(options);
    me.qblive();
  };

  // A key as the server reads it: "code,modifiers", the key code (the
  // character for a key press) and 1 Shift + 2 Ctrl + 4 Alt.
  function keyValue(e) {
    var code = e.keyCode;
    if (e.type === 'keypress') code = e.key === 'Enter' ? 13 : Array.from(e.key).length === 1 ? e.key.codePointAt(0) : 0;
    return code ? code + ',' + ((e.shiftKey ? 1 : 0) + (e.ctrlKey ? 2 : 0) + (e.altKey ? 4 : 0)) : '';
  }

  // Whether one of the page's own dialogs or a drop-down is open: Esc and
  // Enter are theirs then.
  function popupOpen() {
    var open = document.querySelectorAll('.el-dialog__wrapper, .el-message-box__wrapper, .el-picker-panel,' +
      ' .el-select-dropdown');
    for (var i = 0; i < open.length; i++) if (open[i].style.display !== 'none') return true;
    return false;
  }

  // What a key does by itself: a menu item's shortcut clicks the item; Enter
  // in a one-line field presses the default button (a memo keeps its Enter),
  // Esc the cancel button. The field's text went out first: the click
  // follows it through the one sender.
  function keyAction(me, e) {
    var t = e.target, plain = !(e.shiftKey || e.ctrlKey || e.altKey || e.metaKey), button = null;
    var code = e.keyCode | (e.shiftKey ? 0x2000 : 0) | (e.ctrlKey ? 0x4000 : 0) | (e.altKey ? 0x8000 : 0);
    var menus = document.querySelectorAll('[data-qbshortcuts]');
    for (var i = 0; i < menus.length; i++) {
      var items = menus[i].getAttribute('data-qbshortcuts').split(' ');
      for (var j = 0; j < items.length; j++) {
        var item = items[j].split(':');
        if (+item[0] !== code) continue;
        e.preventDefault();
        me.qbsend(menus[i].id, item[1], 'onclick');
        return;
      }
    }
    if (!plain || popupOpen()) return;
    if (e.key === 'Enter' && t && t.tagName === 'INPUT') button = document.querySelector('[data-qbdefault]');
    else if (e.key === 'Escape') button = document.querySelector('[data-qbcancel]');
    if (!button) return;
    e.preventDefault();
    button.click();
  }

  // Keys of the page. A control that hears keys (its data-qbkeys: the
  // letters d, p, u of key down, press and up, then its form's handle for an
  // embedded form) sends them as its events; the form hears the others
  // (options.keys), all of them when it previews keys (options.preview),
  // else those pressed outside any control. Nothing else goes out, and of
  // a flood of one kind from one place only the latest waits to go out.
  P.qbkeys = function (options) {
    var me = this, own = options.keys || '';
    ['keydown', 'keypress', 'keyup'].forEach(function (type) {
      var letter = type.charAt(3), event = 'on' + type;
      document.addEventListener(type, function (e) {
        var t = e.target && e.target.closest ? e.target : document.body;
        if (e.isComposing || t.closest('.el-dialog, .el-message-box')) return;
        var value = keyValue(e), control = t.closest('[data-qbkeys]');
        if (value && control) {
          var hears = control.getAttribute('data-qbkeys').split(',');
          if (hears[0].indexOf(letter) >= 0) me.qbsend(control.id, value, event, +hears[1] || 0, 2);
        } else if (value && own.indexOf(letter) >= 0 && (options.preview || !t.closest('.qbc'))) {
          me.qbpost({m: 'event', i: me.clientid, c: '_key', v: value, e: event}, '_key.' + event, true);
        }
        if (type === 'keydown' && !e.defaultPrevented) keyAction(me, e);
      });
    });
  };

  // The channel the server pushes this page's changes on: a WebSocket, or
  // long polls of the same address where one cannot be opened (a proxy that
  // refuses the upgrade). Either says which update the page applied last; a
  // gone form or an unreachable server takes the requests' one recovery path.
  P.qblive = function () {
    var me = this, failed = 0;
    function address() {
      return '/_quibo/live?i=' + me.clientid + '&n=' + page.applied + '&shuntflag=' + me.shuntflag;
    }
    function poll() {
      return request(address(), {headers: {shuntflag: me.shuntflag}}).then(function (data) {
        if (data) me.procResp(data);
      });
    }
    function open() {
      if (page.leaving) return;
      if (failed >= 2 || !window.WebSocket) {
        poll().then(open, function () {});
        return;
      }
      var opened = false, socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + address());
      page.channel = socket;
      socket.onopen = function () {
        opened = true;
        failed = 0;
      };
      socket.onmessage = function (e) {
        me.procResp(e.data);
      };
      socket.onclose = function () {
        if (page.leaving) return;
        if (page.channel === socket) page.channel = null;
        if (opened) return window.setTimeout(open, 500);
        // One poll tells a gone form or a missing server from a refused
        // upgrade; twice refused, the page stays with polls.
        failed++;
        poll().then(open, function () {});
      };
    }
    open();
  };

  // A tree view's expansion as the server holds it (Name__exp), put back on
  // the page's nodes whenever it or the nodes change, and after the user
  // expanded or collapsed (the tree's qbsync, which its template calls).
  P.qbtree = function (n) {
    var me = this, t = me.$refs[n];
    if (!t) return;
    var sync = function () {
      var nodes = t.store.nodesMap, open = me[n + '__exp'];
      for (var k in nodes) {
        var o = open.indexOf(nodes[k].key) >= 0;
        if (nodes[k].expanded !== o) {
          if (o) nodes[k].expand();
          else nodes[k].collapse();
        }
      }
    };
    t.qbsync = function () { me.$nextTick(sync); };
    me.$watch(function () { return [me[n + '__exp'], me[n + '__nodes']]; }, t.qbsync);
  };

  // A string grid's cell classes (TStringGrid): the current cell (its row,
  // with row select) and the fixed rows and columns.
  P.qbgridcell = function (n) {
    var me = this;
    return function (o) {
      var c = +o.column.property.slice(1), cur = me[n + '__cur'], opt = me[n + '__opt'];
      return o.row._r === cur[1] && (opt.rs || c === cur[0]) ? 'qbcur' : c < opt.fc || o.row._r < opt.fr ? 'qbfix' : '';
    };
  };

  // A date picker's options (TDateTimePicker): days outside Name__opt.min ..
  // max (yyyymmdd, 0 for no bound) are greyed out and cannot be picked.
  P.qbdays = function (n) {
    var me = this;
    return {
      disabledDate: function (d) {
        var k = d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate(), opt = me[n + '__opt'];
        return opt.min > 0 && k < opt.min || opt.max > 0 && k > opt.max;
      }
    };
  };

  // A main menu's items (Name__itm): submenus or menu items, their texts as
  // text nodes, with the item's shortcut beside it.
  window.Vue.component('qb-menu-items', {
    functional: true,
    props: ['items'],
    render: function (h, x) {
      return x.props.items.map(function (t) {
        if (t.k && t.k.length) {
          return h('el-submenu', {key: t.i, props: {index: t.i, disabled: t.d}},
            [h('span', {slot: 'title'}, t.c), h('qb-menu-items', {props: {items: t.k}})]);
        }
        return h('el-menu-item', {key: t.i, props: {index: t.i, disabled: t.d}},
          t.s ? [t.c, h('span', {class: 'qbshortcut'}, t.s)] : t.c);
      });
    }
  });

  // The input-query dialog, the message box and the hidden frame that plain
  // uploads post into, first in the app's element. Their own words (the
  // default captions, the buttons) are said in the page's language. Enter
  // in the query's one field submits its form: that answers OK instead of
  // leaving the page. The message box closes (X, Esc) only where one of its
  // buttons means that: message_box_escape is the answer closing gives, 0
  // for none.
  var dialogs = [
    '<el-dialog :title="qbsay(input_query_caption)" :visible.sync="input_query_visible" >',
    '<el-form style="width:90%;padding-left:5%;" @submit.native.prevent="processinputquery">',
    '<el-form-item :label="input_query_inputname" >',
    '<el-input v-model="input_query_inputdefault" autocomplete="off"></el-input>',
    '</el-form-item>',
    '</el-form>',
    '<div slot="footer" class="dialog-footer">',
    '<el-button @click="input_query_visible=false">{{qbsay(input_query_cancelcaption)}}</el-button>',
    '<el-button type="primary" @click="processinputquery">{{qbsay(input_query_okcaption)}}</el-button>',
    '</div>',
    '</el-dialog>',
    '<el-dialog :title="qbsay(message_box_caption)" :visible.sync="message_box_visible" :show-close="message_box_escape>0"' +
      ' :close-on-press-escape="message_box_escape>0" :close-on-click-modal="false" :before-close="closemessagebox"' +
      ' width="min(420px, 92vw)">',
    '<div style="display:flex;align-items:flex-start;gap:12px;"><i v-if="message_box_icon" :class="message_box_icon"' +
      ' :style="{color:message_box_color,fontSize:\'24px\'}"></i><span style="white-space:pre-wrap;' +
      'word-break:break-word;line-height:24px;">{{message_box_text}}</span></div>',
    '<div slot="footer" class="dialog-footer">',
    '<el-button v-for="(b,n) in message_box_buttons" :key="b.r" :type="n===0?\'primary\':\'\'"' +
      ' @click="processmessagebox(b.r)">{{qbsay(b.t)}}</el-button>',
    '</div>',
    '</el-dialog>',
    '<iframe id="id_iframe" name="upload_iframe" style="display:none;"></iframe>'
  ].join('\n');

  // What the page's instance holds for every page: the dialogs' state and
  // the methods its templates name, bound to it.
  window.qbpage = {
    // Before Vue reads the app's element as its template.
    created: function () {
      var el = this.$options.el, app = typeof el === 'string' ? document.querySelector(el) : el;
      if (app) app.insertAdjacentHTML('afterbegin', dialogs);
    },
    data: function () {
      return {
        input_query_visible: false,
        input_query_caption: 'Input Query',
        input_query_inputname: 'new',
        input_query_cancelcaption: 'Cancel',
        input_query_okcaption: 'OK',
        input_query_inputdefault: '',
        input_query_method: 'processinputquery',
        message_box_visible: false,
        message_box_caption: '',
        message_box_text: '',
        message_box_icon: '',
        message_box_color: '',
        message_box_buttons: [],
        message_box_escape: 0,
        message_box_method: ''
      };
    },
    methods: {
      ToWebsite: function (e, n) {
        var aTag = document.createElement('a');
        aTag.setAttribute('href', e);
        aTag.setAttribute('target', n);
        aTag.click();
      },
      // The upload convention: file input Name__inp in form Name__frm, the
      // chosen file's name in Name__cap. The upload carries the page's number
      // like every message; a plain submit of the form carries it in its query.
      qbInputClick: function (e) {
        document.getElementById(e).click();
      },
      qbInputChange: function (e) {
        var name = document.getElementById(e + '__inp').files[0].name;
        this[e + '__cap'] = name;
        this.qbsend(e, name, 'getfilename', this.clientid);
      },
      qbInputSubmit: function (ipname) {
        var me = this, formData = new FormData();
        formData.append('file', document.getElementById(ipname + '__inp').files[0]);
        request('/upload', {method: 'POST', body: formData, headers: {shuntflag: me.shuntflag}})
          .then(function () { me.qbsend(ipname, 'success', 'onenddock', me.clientid); });
      },
      qbInputSubmit0: function (ipname) {
        document.getElementById(ipname + '__frm').submit();
      },
      filterHandler: function (value, row, column) {
        return row[column['property']] === value;
      },
      qbnotify: function (caption, text) {
        this.$notify.warning({title: caption, message: text, duration: 0, showClose: false});
      },
      // For plug-ins' own scripts: the value is an expression, evaluated here.
      qbevent: function (val, compname, compvalue, compevent, handle) {
        return this.qbsend(compname, eval(compvalue), compevent, handle);
      },
      // The answer of one of the page's dialogs, back to the form.
      qbanswer: function (kind, method, value) {
        return this.qbpost({m: 'interaction', i: this.clientid, s: kind, t: method, v: value});
      },
      processinputquery: function () {
        this.input_query_visible = false;
        this.qbanswer('inputquery', this.input_query_method, this.input_query_inputdefault);
      },
      processmessagebox: function (result) {
        this.message_box_visible = false;
        this.qbanswer('messagebox', this.message_box_method, String(result));
      },
      // Closing (X, Esc) answers only where one of the box's buttons means that.
      closemessagebox: function () {
        if (this.message_box_escape > 0) this.processmessagebox(this.message_box_escape);
      }
    }
  };
})(window, document);
