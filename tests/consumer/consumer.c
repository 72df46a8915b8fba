/* A user's C program against the installed driver: it encodes values with the exported codecs
 * and checks the bytes, opens emulator 0 (the simulator that KESTREL_DTC_ADDRESS names) with
 * EMU_connect and reaches its DTC through the exported RPC client. Prints one line per check and
 * exits 0 when all held. */
#include <stdio.h>
#include <string.h>

#include <kestrel2/emu.h>
#include <kestrel2/rpc.h>
#include <kestrel2/xdr.h>

static int failures;

static void check(int held, const char* what) {
    printf("%s: %s\n", held ? "ok" : "FAILED", what);
    if (!held) ++failures;
}

static int same_bytes(const unsigned char* got, size_t got_length, const unsigned char* want,
                      size_t want_length) {
    return got_length == want_length && memcmp(got, want, want_length) == 0;
}

/* Before the first clnt_create the units travel in the host's own order. */
static void encode_in_host_order(void) {
    unsigned char buffer[4];
    xdr_stream stream;
    int32_t value = 0x01020304;
    static const unsigned char want[] = {0x04, 0x03, 0x02, 0x01};
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_ENCODE);
    check(xdr_int(&stream, &value) == 1 &&
              same_bytes(buffer, xdrmem_getpos(&stream), want, sizeof want),
          "xdr_int in the host's order before clnt_create");
}

/* After it, in network order; decoding gives the values back. */
static void encode_in_network_order(void) {
    unsigned char buffer[32];
    xdr_stream stream;
    int32_t number = 0x01020304;
    unsigned char small = 200;
    double one = 1.0;
    char text[] = "abc";
    char* words = text;
    int32_t truth = 7;
    static const unsigned char want[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xC8, 0x00, 0x00,
                                         0x00, 0x00, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                         'a',  'b',  'c',  0x00, 0x00, 0x00, 0x00, 0x01};
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_ENCODE);
    int encoded = xdr_int(&stream, &number) && xdr_u_char(&stream, &small) &&
                  xdr_double(&stream, &one) && xdr_string(&stream, &words, 8) &&
                  xdr_bool(&stream, &truth);
    check(encoded && same_bytes(buffer, xdrmem_getpos(&stream), want, sizeof want),
          "xdr_int, xdr_u_char, xdr_double, xdr_string, xdr_bool in network order");

    int32_t number_back = 0;
    unsigned char small_back = 0;
    double one_back = 0;
    char* words_back = NULL;
    int32_t truth_back = 0;
    xdrmem_create(&stream, buffer, sizeof want, XDR_DECODE);
    int decoded = xdr_int(&stream, &number_back) && xdr_u_char(&stream, &small_back) &&
                  xdr_double(&stream, &one_back) && xdr_string(&stream, &words_back, 8) &&
                  xdr_bool(&stream, &truth_back);
    check(decoded && number_back == number && small_back == small && one_back == one &&
              words_back && strcmp(words_back, "abc") == 0 && truth_back == 1,
          "the same values decoded back");
    stream.operation = XDR_FREE;
    check(xdr_string(&stream, &words_back, 8) == 1 && words_back == NULL,
          "xdr_string frees what it decoded");
}

/* Opens emulator 0, the simulator that KESTREL_DTC_ADDRESS names, as a debugger does: the
 * installed driver copies and loads its firmware, binds the scan interface probesvc and programs
 * the FPGA from the sample files beside it. Answers 1 when it is open. */
static int open_emulator_zero(HandleECom* record) {
    *record = EMU_connect(0);
    check(record->service_id == 0, "EMU_connect(0) brings emulator 0 up");
    return record->service_id == 0;
}

/* The scan interface bound at the open is found by name; the reference is given back. */
static void close_emulator_zero(HandleECom* record) {
    HandleECom* probe = clnt_create("probesvc", "tcp");
    check(probe != NULL, "clnt_create finds probesvc, bound at the open");
    clnt_destroy(probe);
    check(EMU_disconnect(record) == 3, "EMU_disconnect closes the only reference");
}

/* A client of the DTC's ecomconnection service and a call of its null procedure. */
static void call_the_dtc(int emulator_open) {
    HandleECom* client = clnt_create("ecomconnection", "tcp");
    if (!emulator_open) {
        check(client == NULL, "clnt_create answers null while no emulator is open");
        clnt_destroy(client);
        return;
    }
    check(client != NULL, "clnt_create finds the ecomconnection service");
    if (!client) return;
    check(clnt_call(client, 0, (xdr_codec)xdr_void, NULL, (xdr_codec)xdr_void, NULL, 0) == RPC_OK,
          "clnt_call of its null procedure answers status 0");
    clnt_destroy(client);
}

int main(void) {
    encode_in_host_order();
    HandleECom record;
    int emulator_open = open_emulator_zero(&record);
    call_the_dtc(emulator_open);
    if (emulator_open) close_emulator_zero(&record);
    encode_in_network_order();
    printf("%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
