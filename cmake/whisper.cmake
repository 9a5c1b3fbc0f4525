# whisper.cpp is added by the set-up work; empty until then.
