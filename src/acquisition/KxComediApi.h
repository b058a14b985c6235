#pragma once
// The comedilib calls the card backend makes, as a table, so tests can put a
// scripted board behind CComediCard and check its own arithmetic (ranges,
// channel list, timing, the sample stream, the analog output) on a machine
// without one. KxRealComedi() is comedilib itself plus read(2)/write(2) on
// the device file.
//
// Threads: the table is read-only; each call is as thread-safe as the
// library's.

#include <comedilib.h>

#include <sys/types.h>

struct KxComediApi {
    comedi_t* (*open)(const char* path);
    int (*close)(comedi_t* dev);
    int (*find_subdevice_by_type)(comedi_t* dev, int type, unsigned start);
    int (*get_n_channels)(comedi_t* dev, unsigned subd);
    lsampl_t (*get_maxdata)(comedi_t* dev, unsigned subd, unsigned chan);
    comedi_range* (*get_range)(comedi_t* dev, unsigned subd, unsigned chan, unsigned range);
    int (*get_subdevice_flags)(comedi_t* dev, unsigned subd);
    const char* (*get_board_name)(comedi_t* dev);
    int (*get_cmd_generic_timed)(
        comedi_t* dev, unsigned subd, comedi_cmd* cmd, unsigned chanlist_len, unsigned scan_period_ns);
    int (*command_test)(comedi_t* dev, comedi_cmd* cmd);
    int (*command)(comedi_t* dev, comedi_cmd* cmd);
    int (*cancel)(comedi_t* dev, unsigned subd);
    int (*get_buffer_contents)(comedi_t* dev, unsigned subd);
    int (*get_buffer_size)(comedi_t* dev, unsigned subd);
    int (*set_read_subdevice)(comedi_t* dev, unsigned subd);
    int (*set_write_subdevice)(comedi_t* dev, unsigned subd);
    int (*data_write)(
        comedi_t* dev, unsigned subd, unsigned chan, unsigned range, unsigned aref, lsampl_t data);
    int (*internal_trigger)(comedi_t* dev, unsigned subd, unsigned trignum);
    int (*fileno)(comedi_t* dev);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    int (*errno_)();
    const char* (*strerror)(int error);
};

const KxComediApi& KxRealComedi();
