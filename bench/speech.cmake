# Dialog meter (speech detector included) against the "EBU IL" loudness meter.
q3_add_bench(speech_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/speech/DialogMeterBench.cpp
  LIBS q3_dsp q3_speech)
