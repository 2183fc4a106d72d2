/*
 * Sets the steps per unit by sample format; others keep 0 and pass unrounded.
 */
#include "tools/q729-render/word_length.h"

#include <sndfile.h>

WordLength::WordLength(int format, bool dither) : dither_(dither) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: scale_ = 32768.0; break;
    case SF_FORMAT_PCM_24: scale_ = 8388608.0; break;
    default: break;
    }
}
