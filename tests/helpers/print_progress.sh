#!/bin/sh
# Writes dfu-util 0.11's progress output for a DfuSe download of 236556 bytes, as it reaches
# a pipe, in pieces that end in the middle of a line and of a "\r" frame:
#   normal      the erase and the write, each from 0 % to 100 %
#   none        the same run with its progress bars left out
#   garbage     text and stray separators between the frames
#   going_down  a write percentage that drops back for one frame
piece() {
    printf "$1"
    sleep 0.05
}
piece 'Opening DFU capable USB device...\nDownloading element to address = 0x08000000, si'
piece 'ze = 236556\n'
case "$1" in
normal | garbage | going_down)
    piece '\rErase   \t[                         ]   0%%            0 bytes'
    [ "$1" = garbage ] && piece '\r\n#@!* 77%% 12 bytes?\r'
    piece '\rErase   \t[======='
    piece '==                 ]  32%%        75776 bytes\rErase   \t[=========================] 1'
    piece '00%%       236556 bytes\nErase    done.\n'
    piece '\rDownload\t[                         ]   0%%            0 bytes\rDow'
    [ "$1" = garbage ] && piece 'nload\t[xx] 50%% 1 bytes\rDow'
    piece 'nload\t[============             ]  48%%       114688 bytes\r'
    [ "$1" = going_down ] && piece 'Download\t[======                   ]  24%%        57344 bytes\r'
    piece 'Download\t[=========================] 100%%       236556 bytes\nDownload done.\n'
    ;;
esac
piece 'File downloaded successfully\nSubmitting leave request...\n'
