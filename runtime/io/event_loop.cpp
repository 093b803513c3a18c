// Module vlksele: the Velk side of the kernel's select loop. Managed
// descriptors with their handlers (select-add, select-remove, select), TCP
// and UDP sockets (listen, server-port, accept, connect), pipes, child
// processes (start-process, waitpid, kill) and the printed forms of servers,
// sockets and pipes.
//
// System failures of the kernel calls are signalled as posix file errors.
// A call that the kernel reports interrupted, leaving no error, serves the
// pending interrupts and is made again.
#include "io/io_kit.h"
#include "vlk/select.h"
#include "vlk/streams.h"

namespace {
using namespace vlk::kit;
using vlk::io::is_cons;
using vlk::io::is_string;
using vlk::io::is_symbol;

// Implements select-add, select-remove and select over the kernel's descriptor table, the socket
// functions listen, server-port, accept and connect, pipes, and start-process, waitpid and kill.
// It also supplies prin-object methods for servers, sockets and pipes. The kernel reports failure
// through a return value plus a pending error text. signal_pending_error turns that text into a
// posix file error, and retrying repeats a call, serving interrupts, for as long as it fails with
// no error pending. The functions of other modules are reached through their symbols at each call.
// top_level fills the state that the rest relies on: the default error closure, the signal table,
// the waitpid result vector and the interrupt counter's cell.
VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("make-hash-table"), sym("htref"), sym("internal.htref-set"), sym("functionp"), sym("posix-stream-p"),
    sym("internal.serverp"), sym("pipep"), sym("internal.get-posix-stream-input-fd"),
    sym("internal.get-posix-stream-output-fd"), sym("internal.make-server"), sym("internal.make-socket"),
    sym("internal.make-pipe"), sym("internal.add-open-posix-stream"), sym("slot-value"),
    sym("internal.slot-value-set"), sym("internal.input-fd"), sym("internal.output-fd"), sym("internal.service"),
    sym("internal.host"), sym("internal.protocol"), sym("stdin"), sym("stdout"), sym("internal.posix-error"),
    sym("internal.signal-posix-file-error"), sym("system.it-hard"), sym("system.itcount"), sym("sprintf"),
    sym("prin-string"), sym("list"),
    // Names the module gives, compares or reports.
    sym("select"), sym("select-add"), sym("select-remove"), sym("listen"), sym("server-port"), sym("accept"),
    sym("connect"), sym("pipe"), sym("start-process"), sym("waitpid"), sym("kill"), sym("tcp"), sym("udp"),
    sym("SIGTERM"), sym("internal.vlk_select_socket_port"), sym("internal.vlk_select_accept"),
    sym("internal.vlk_select_wait"), sym("<int>"), sym("descriptor"), sym("output-p"), sym("errnia"),
    sym("errfun"), sym("errsym"), sym("errnsa"), sym("erroob"), sym("internal.errint"), sym("internal.errbadfd"),
    sym("internal.errselect"), sym("internal.errnfdorposixstr"), sym("internal.errnsig"), sym("internal.errnpid"),
    sym("internal.errnserv"), sym("internal.errprotoc"), sym("internal.errnsoi"), sym("internal.errservce"),
    sym("internal.errnposixstr"), str("%s"), str(""), str("(closed) "), str("r/w"), str("r"), str("w"),
    str("closed"), str("#<server %s/tcp %s#p%08lp>"), str("#<socket client %s/%A %s %s#p%08lp>"),
    str("#<socket server %s/%A %s#p%08lp>"), str("#<pipe (%s) #p%08lp>"),
    elab(sym("prin-object")), elab(sym("<server>")), elab(sym("<socket>")), elab(sym("<pipe>")),
    elab(sym("<object>")))

struct State {
    // The four words are registered as roots in top_level, and all of them are filled there before
    // any function here runs.
    Word default_error_fn;  // signals internal.errselect
    Word signals;           // signal-name symbol -> signal number
    Word wait_result;       // (pid status) of the last waitpid
    Word itcount_cell;      // the count of pending interrupts
} st;

// Registered with add_messages in top_level; each entry pairs a report name with its message
// texts.
constexpr vlk::io::Message messages[] = {
    {"internal.errint", "`%A' is not an <int>", "`%A' n'est pas un <int>"},
    {"internal.errbadfd", "bad file descriptor %A", "bad file descriptor %A"},
    {"internal.errselect", "error on file descriptor %A", "erreur pour le file descriptor %A"},
    {"internal.errnfdorposixstr", "`%A' is not an int or a posix stream", "`%A' n'est pas un int ou un posix stream"},
    {"internal.errnsig", "`%A' is not a signal", "`%A' n'est pas un signal"},
    {"internal.errnpid", "`%A' is not a pid", "`%A' n'est pas un pid"},
    {"internal.errnserv", "`%A' is not a <server>", "`%A' n'est pas un <server>"},
    {"internal.errprotoc", "`%A' is not a known protocol", "`%A' n'est pas un protocole connu"},
    {"internal.errnsoi", "`%A' is not an int or a string", "`%A' n'est pas un int ou un string"},
    {"internal.errservce", "internet service %s/%A not found", "service internet %S/%A inconnu"},
};

Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }
int fd_of(Word fixnum) { return int(ll_obj2int(fixnum)); }
Word slot(Word object, Word name) { return call(SYM("slot-value"), object, name); }
void set_slot(Word object, Word name, Word value) { call(SYM("internal.slot-value-set"), object, name, value); }

// ---- interrupts and system errors

// Serves the pending interrupts, when there are any.
void serve_interrupts()
{
    // Calls system.it-hard only when the counter holds a nonzero fixnum; an unbound or non-fixnum
    // cell is left alone.
    Word count = static_value(st.itcount_cell);
    if (ll_fixnump(count) && count != ll_int2obj(0)) call(SYM("system.it-hard"));
}

// Signals the pending system error of the last kernel call as a posix file
// error of the caller with the arguments; false when there was none.
bool signal_pending_error(Word caller, Word arguments)
{
    // internal.posix-error answers the text of the last kernel failure, or () when none is
    // pending.
    Word text = call(SYM("internal.posix-error"));
    if (!text) return false;
    call(SYM("internal.signal-posix-file-error"), caller, text, Word(0), arguments);
    return true;
}

// The retry pattern: the call (answering whether it succeeded) is made
// until it succeeds; a pending error is signalled, an interruption served.
template <class Call> void retrying(Word caller, Word arguments, Call attempt)
{
    // The error check comes before the success test, so any failure the kernel reports is
    // signalled. A failure with no error pending counts as an interruption: interrupts are served
    // and the call is made again. If the signal returns and the call has not succeeded, the loop
    // also tries again.
    for (;;) {
        bool done = attempt();
        signal_pending_error(caller, arguments);
        if (done) return;
        serve_interrupts();
    }
}

// ---- managed descriptors

bool function_p(Word x) { return x && call(SYM("functionp"), x); }
bool satisfies(Word predicate, Word x) { return call(predicate, x) != 0; }

// The descriptor of a fixnum or a posix stream (its output side when
// output-p); false with the report otherwise.
bool resolve_descriptor(Word caller, Word x, bool output, Word *fd)
{
    // A fixnum is taken as the descriptor as it stands, with no range check; the kernel judges it
    // in vlk_select_add_fd.
    if (ll_fixnump(x)) {
        *fd = x;
        return true;
    }
    if (satisfies(SYM("posix-stream-p"), x)) {
        *fd = call(output ? SYM("internal.get-posix-stream-output-fd") : SYM("internal.get-posix-stream-input-fd"),
                   caller, x);
        // A stream whose side is closed answers a non-fixnum here, which is reported as errnia.
        if (ll_fixnump(*fd)) return true;
        *fd = raise(caller, SYM("errnia"), *fd);
        return false;
    }
    *fd = raise(caller, SYM("internal.errnfdorposixstr"), x);
    return false;
}

VLK_DEFUN(select_add, "select-add", Word target, Word handler, Opt output_p, Opt error_fn_arg, Opt prepare_arg)
{
    bool output = output_p.or_else(0) != 0;
    // An error function given as () falls back to the shared closure that raises
    // internal.errselect.
    Word error_fn = error_fn_arg.or_else(0) ? error_fn_arg.value : st.default_error_fn;
    Word prepare = prepare_arg.or_else(0), fd;
    if (!resolve_descriptor(SELF, target, output, &fd)) return fd;
    if (!function_p(handler)) return raise(SELF, SYM("errfun"), handler);
    if (!function_p(error_fn)) return raise(SELF, SYM("errfun"), error_fn);
    if (prepare && !function_p(prepare)) return raise(SELF, SYM("errfun"), prepare);
    // A prepare function is passed together with a flag saying whether one was given.
    int r = vlk_select_add_fd(fd_of(fd), output, handler, 1, error_fn, 1, prepare, prepare != 0, target);
    // A negative answer means the kernel refused the descriptor; 0 answers the target and any
    // positive answer gives ().
    if (r < 0) return raise(SELF, SYM("internal.errbadfd"), fd);
    return r == 0 ? target : 0;
}

VLK_DEFUN(select_remove, "select-remove", Word target, Opt output_p)
{
    bool output = output_p.or_else(0) != 0;
    Word fd;
    if (!resolve_descriptor(SELF, target, output, &fd)) return fd;
    // Answers the target only when the kernel reports success with 0, and () otherwise.
    return vlk_select_remove_fd(fd_of(fd), output) == 0 ? target : 0;
}

// A negative time-out waits no time at all.
VLK_DEFUN(select, "select", Opt time_out_arg)
{
    Word time_out = time_out_arg.or_else(0);
    if (time_out && !ll_fixnump(time_out)) return raise(SELF, SYM("errnia"), time_out);
    // Milliseconds: a time-out of 2500 becomes 2 and 500000, which are ms / 1000 and the remainder
    // times 1000. With no time-out, -1 is passed instead.
    long ms = time_out ? ll_obj2int(time_out) : -1;
    if (time_out && ms < 0) ms = 0;
    for (;;) {
        Word served = time_out ? vlk_select_select(ms / 1000, (ms % 1000) * 1000) : vlk_select_select(-1, 0);
        // A result of -1 is a failure: a pending error is signalled, otherwise interrupts are
        // served, and the wait starts again with the same time-out.
        if (served != ll_int2obj(-1)) return served;
        if (!signal_pending_error(SELF, list1(time_out))) serve_interrupts();
    }
}

VLK_DEFUN(select_managed_list, "select-managed-list", Opt output_p)
{
    return vlk_select_managed_fds_list(output_p.or_else(0) != 0);
}

VLK_DEFUN(select_wait, "internal.vlk_select_wait", Word fd, Word output_p)
{
    // Only a fixnum is accepted, because it is passed on to the kernel directly as the descriptor.
    if (!ll_fixnump(fd)) return not_a(SELF, SYM("<int>"), SYM("descriptor"), fd);
    return ll_int2obj(vlk_select_wait(fd_of(fd), output_p != 0));
}

// The error function of entries made without one.
VLK_ENTRY(select_error, "internal.select-error", Word datum)
{
    // Reports under select, whichever entry the failed descriptor belongs to.
    return raise(SYM("select"), SYM("internal.errselect"), datum);
}

// ---- sockets

// 0 for tcp, 1 for udp; -1 with the report otherwise.
int protocol_code(Word caller, Word protocol, Word *report)
{
    // Anything but a symbol is refused before comparing it, so a string such as "tcp" gets errsym.
    if (!is_symbol(protocol)) *report = raise(caller, SYM("errsym"), protocol);
    else if (protocol == SYM("tcp")) return 0;
    else if (protocol == SYM("udp")) return 1;
    else *report = raise(caller, SYM("internal.errprotoc"), protocol);
    return -1;
}

// Ports are 16-bit numbers.
constexpr long kLastPort = 65535;

// The port of a service: a fixnum, or a name in the service database; -1
// with the report otherwise. A number that is no port is refused rather than
// cut to 16 bits, which would name another port.
long service_port(Word caller, Word service, Word protocol, Word *report)
{
    if (ll_fixnump(service)) {
        long port = ll_obj2int(service);
        // A service of 70000 is refused with erroob; 0 is accepted, and listen gives it a meaning
        // of its own.
        if (port >= 0 && port <= kLastPort) return port;
        *report = raise(caller, SYM("erroob"), service);
        return -1;
    }
    if (!is_string(service)) {
        *report = raise(caller, SYM("internal.errnsoi"), service);
        return -1;
    }
    // The protocol is checked only for named services; a fixnum port never reaches this check.
    int code = protocol_code(caller, protocol, report);
    if (code < 0) return -1;
    // vlk_getservbyname answers a negative number when the database has no such name for that
    // protocol.
    int port = vlk_getservbyname(ll_string_chars(service), code);
    if (port < 0) *report = raise(caller, SYM("internal.errservce"), service, protocol);
    return port;
}

// A new stream registered as an open posix stream.
Word registered(Word stream)
{
    // Each new server, socket and pipe passes through here, so it joins the open posix streams.
    call(SYM("internal.add-open-posix-stream"), stream);
    return stream;
}

// The local port of a socket descriptor; -1 after signalling a failure.
long socket_port(Word caller, Word fd, Word arguments)
{
    if (!ll_fixnump(fd)) {
        // The report is dropped and -1 is answered, which the callers turn into the port -1.
        not_a(SYM("internal.vlk_select_socket_port"), SYM("<int>"), SYM("descriptor"), fd);
        return -1;
    }
    int port = vlk_select_socket_port(fd_of(fd));
    // A negative port can come back after the pending error has been signalled and returned from.
    signal_pending_error(caller, arguments);
    return port;
}

VLK_DEFUN(listen, "listen", Opt service_arg)
{
    // With no argument the service is 0.
    Word service = service_arg.or_else(ll_int2obj(0)), report = 0;
    long port = service_port(SELF, service, SYM("tcp"), &report);
    if (port < 0) return report;
    int fd = -1;
    retrying(SELF, list1(service), [&] { return (fd = vlk_select_create_server(int(port))) >= 0; });
    Word descriptor = ll_int2obj(fd);
    // When the service was 0, the port read back from the new socket replaces it, so the server's
    // service slot names a real port.
    if (service == ll_int2obj(0)) service = ll_int2obj(socket_port(SELF, descriptor, list1(service)));
    // The one descriptor fills both the input and the output slots.
    return registered(call(SYM("internal.make-server"), descriptor, descriptor, service, ll_t()));
}

bool server_p(Word x) { return satisfies(SYM("internal.serverp"), x); }

VLK_DEFUN(server_port, "server-port", Word server)
{
    if (!server_p(server)) return raise(SELF, SYM("internal.errnserv"), server);
    return ll_int2obj(socket_port(SELF, slot(server, SYM("internal.input-fd")), list1(server)));
}

VLK_DEFUN(accept, "accept", Word server)
{
    if (!server_p(server)) return raise(SELF, SYM("internal.errnserv"), server);
    Word listener = slot(server, SYM("internal.input-fd")), service = slot(server, SYM("internal.service"));
    // Reported under the kernel routine's name, as a bad descriptor would be there.
    if (!ll_fixnump(listener)) return not_a(SYM("internal.vlk_select_accept"), SYM("<int>"), SYM("descriptor"), listener);
    int fd = -1;
    retrying(SELF, list1(server), [&] { return (fd = vlk_select_accept(fd_of(listener))) >= 0; });
    Word descriptor = ll_int2obj(fd);
    // The host slot is (), which makes prin_socket print the socket as a server-side one.
    return registered(
        call(SYM("internal.make-socket"), descriptor, descriptor, service, Word(0), SYM("tcp"), ll_t()));
}

VLK_DEFUN(connect, "connect", Word service, Word host, Opt protocol_arg)
{
    Word protocol = protocol_arg.or_else(SYM("tcp")), report = 0;
    // The host is checked before the service, so a bad host is the report given even when the
    // service is also bad.
    if (!is_string(host)) return raise(SELF, SYM("errnsa"), host);
    long port = service_port(SELF, service, protocol, &report);
    if (port < 0) return report;
    // Checked here again because a fixnum service skips the check in service_port; the code 1 for
    // udp doubles as the kernel's udp flag.
    int udp = protocol_code(SELF, protocol, &report);
    if (udp < 0) return report;
    int fd = -1;
    retrying(SELF, list2(service, host),
             [&] { return (fd = vlk_select_connect(int(port), ll_string_chars(host), udp)) >= 0; });
    Word descriptor = ll_int2obj(fd);
    return registered(call(SYM("internal.make-socket"), descriptor, descriptor, service, host, protocol, ll_t()));
}

// ---- pipes and processes

VLK_DEFUN(pipe, "pipe")
{
    Word ends = vlk_pipe();
    signal_pending_error(SELF, 0);
    // When the kernel gives no pair of ends, () is answered after any pending error is signalled.
    if (!is_cons(ends)) return 0;
    return registered(call(SYM("internal.make-pipe"), ll_car(ends), ll_cdr(ends), ll_t()));
}

bool pipe_p(Word x) { return satisfies(SYM("pipep"), x); }
// A descriptor slot's descriptor, or -1 when that side is closed.
int end_of(Word stream, Word slot_name)
{
    Word fd = slot(stream, slot_name);
    // A closed side holds a non-fixnum, and -1 stands for it.
    return ll_fixnump(fd) ? fd_of(fd) : -1;
}
// Closes a pipe's end that a child took over and marks it closed.
void give_up_end(Word pipe, Word slot_name)
{
    int fd = end_of(pipe, slot_name);
    if (fd >= 0) vlk_close_file(fd);
    // The slot is cleared even when it was already closed, so that the stream prints that side as
    // closed.
    set_slot(pipe, slot_name, 0);
}

VLK_DEFUN(start_process, "start-process", Word command, Opt output_arg, Opt input_arg)
{
    // The given flag is tested, not the value, so an explicit () is refused by the posix-stream
    // check below and does not fall back to the default.
    Word output = output_arg.given ? output_arg.value : call(SYM("stdout"));
    Word input = input_arg.given ? input_arg.value : call(SYM("stdin"));
    if (!is_string(command)) return raise(SELF, SYM("errnsa"), command);
    if (!satisfies(SYM("posix-stream-p"), input)) return raise(SELF, SYM("internal.errnposixstr"), input);
    if (!satisfies(SYM("posix-stream-p"), output)) return raise(SELF, SYM("internal.errnposixstr"), output);
    Word in = call(SYM("internal.get-posix-stream-input-fd"), SELF, input);
    Word out = call(SYM("internal.get-posix-stream-output-fd"), SELF, output);
    bool input_pipe = pipe_p(input), output_pipe = pipe_p(output);
    // For pipes, the ends opposite to the ones the child uses are passed to the kernel as well:
    // the write end of an input pipe and the read end of an output pipe.
    int input_write_end = input_pipe ? end_of(input, SYM("internal.output-fd")) : -1;
    int output_read_end = output_pipe ? end_of(output, SYM("internal.input-fd")) : -1;
    int pid = vlk_start_process(ll_string_chars(command), fd_of(in), fd_of(out), output_read_end, input_write_end);
    signal_pending_error(SELF, list3(command, output, input));
    // The parent then closes its own copies of the ends the child took, namely the input pipe's
    // read side and the output pipe's write side. For example, with an output pipe the parent
    // keeps only the read side.
    if (input_pipe) give_up_end(input, SYM("internal.input-fd"));
    if (output_pipe) give_up_end(output, SYM("internal.output-fd"));
    return ll_int2obj(pid);
}

VLK_DEFUN(waitpid, "waitpid", Opt pid_arg, Opt waitp_arg)
{
    // With no pid, -1 is passed to the kernel. waitp is t unless given, so an explicit () is
    // passed on as false.
    Word pid = pid_arg.or_else(0), waitp = waitp_arg.given ? waitp_arg.value : ll_t();
    if (pid && !ll_fixnump(pid)) return raise(SELF, SYM("internal.errint"), pid);
    retrying(SELF, list1(pid), [&] { return vlk_waitpid(pid ? fd_of(pid) : -1, waitp != 0, st.wait_result) == 0; });
    // The kernel fills the two-element wait_result vector as (pid status).
    Word child = ll_row_ref(st.wait_result, 0), status = ll_row_ref(st.wait_result, 1);
    // A child of 0 answers (). Otherwise the result is (pid . status), with a status of 0 turned
    // into ().
    if (child == ll_int2obj(0)) return 0;
    return ll_make_cons(child, status == ll_int2obj(0) ? 0 : status);
}

VLK_DEFUN(kill, "kill", Word pid, Opt signal_arg, Opt group_p)
{
    Word signal = signal_arg.given ? signal_arg.value : SYM("SIGTERM");
    if (!ll_fixnump(pid)) return raise(SELF, SYM("internal.errnpid"), pid);
    if (!is_symbol(signal)) return raise(SELF, SYM("errsym"), signal);
    // The symbol is looked up in the table that top_level built from the kernel's list of signals;
    // a name missing from it is errnsig.
    Word number = call(SYM("htref"), st.signals, signal);
    if (!number) return raise(SELF, SYM("internal.errnsig"), signal);
    // The result is always () unless an error is signalled.
    vlk_kill(fd_of(pid), fd_of(number), group_p.or_else(0) != 0);
    signal_pending_error(SELF, list2(pid, signal));
    return 0;
}

// ---- printed forms (once prin-object is a generic function)

Word closed_marker(Word stream) { return slot(stream, SYM("internal.input-fd")) ? STR("") : STR("(closed) "); }

// Formats, writes, releases the text and answers the object.
Word print_formatted(Word object, Word stream, Word text)
{
    call(SYM("prin-string"), text, stream);
    // The text is released right after it is written, so it must not be referred to anywhere else.
    ll_free_row(text);
    return object;
}

// The first two arguments are not used.
VLK_ENTRY(prin_server, "prin-object", Word next, Word zero, Word server, Word stream)
{
    return print_formatted(server, stream,
                           call(SYM("sprintf"), 0, STR("#<server %s/tcp %s#p%08lp>"), slot(server, SYM("internal.service")),
                                closed_marker(server), server));
}

VLK_ENTRY(prin_socket, "prin-object", Word next, Word zero, Word socket, Word stream)
{
    Word service = slot(socket, SYM("internal.service")), protocol = slot(socket, SYM("internal.protocol"));
    Word host = slot(socket, SYM("internal.host"));
    // The host slot chooses the printed form: connect sets it, and accept leaves it ().
    Word text = host ? call(SYM("sprintf"), 0, STR("#<socket client %s/%A %s %s#p%08lp>"), service, protocol, host,
                            closed_marker(socket), socket)
                     : call(SYM("sprintf"), 0, STR("#<socket server %s/%A %s#p%08lp>"), service, protocol,
                            closed_marker(socket), socket);
    return print_formatted(socket, stream, text);
}

VLK_ENTRY(prin_pipe, "prin-object", Word next, Word zero, Word pipe, Word stream)
{
    bool r = slot(pipe, SYM("internal.input-fd")) != 0, w = slot(pipe, SYM("internal.output-fd")) != 0;
    // Each side counts as open while its slot is non-(); a pipe with both sides closed prints as
    // closed.
    Word sides = r && w ? STR("r/w") : r ? STR("r") : w ? STR("w") : STR("closed");
    return print_formatted(pipe, stream, call(SYM("sprintf"), 0, STR("#<pipe (%s) #p%08lp>"), sides, pipe));
}

void add_printers()
{
    using vlk::io::add_method_when_generic;
    Word object = SYM("<object>");
    // Each method specializes on the stream class and on <object> for the output stream.
    add_method_when_generic(SYM("prin-object"), 2, list2(SYM("<server>"), object), closure(&entry<prin_server>));
    add_method_when_generic(SYM("prin-object"), 2, list2(SYM("<socket>"), object), closure(&entry<prin_socket>));
    add_method_when_generic(SYM("prin-object"), 2, list2(SYM("<pipe>"), object), closure(&entry<prin_pipe>));
}

void top_level()
{
    // The state is registered as roots before its first store, as in init_shared of the class
    // module.
    ll_check_in_roots(&st.default_error_fn, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.default_error_fn = closure(&entry<select_error>);
    st.signals = call(SYM("make-hash-table"));
    // Each alist entry is (name-string . number). The name is turned into a symbol so that kill
    // can look up SIGTERM and the other signals by symbol.
    for (Word s = vlk_signal_alist(); is_cons(s); s = ll_cdr(s))
        call(SYM("internal.htref-set"), st.signals, ll_symbol_from_strings(nullptr, ll_string_chars(ll_car(ll_car(s)))),
             ll_cdr(ll_car(s)));
    // A single two-word vector is reused by every waitpid call, so its contents are read right
    // after each call.
    st.wait_result = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    st.itcount_cell = ll_static_addr(SYM("system.itcount"));
    // The printers and the messages come last, after the state they can use is in place.
    add_printers();
    vlk::io::add_messages(messages);
}

}  // namespace

VLK_MODULE(vlksele, "standard", top_level)
