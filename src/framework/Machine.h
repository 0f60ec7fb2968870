#pragma once
#include <sched.h>

// Non-zero when VARNEXFACTORY / VARNEXDIAGSCD is "1".
int dvmIsFactory();
int dvmIsDiagsCD();

int dvmGetCurrentCPU();
// The processors the process may use.
cpu_set_t dvmGetCpuAvailMask();
// Pins the calling thread to the processors of the mask.
void dvmSetTaskAffinity(const cpu_set_t& mask);

class DataRepository;
using DataRepositoryProvider = DataRepository* (*)();
void setDataRepositoryProvider(DataRepositoryProvider provider);
DataRepositoryProvider getDataRepositoryProvider();
