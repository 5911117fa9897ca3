/*
 * Creates the database at the path in the first argument, then runs each later argument's file as
 * one UTF-8 script and prints that file's path with its time in milliseconds.
 */
#include "db/Database.h"
#include <QFile>
#include <QElapsedTimer>
#include <cstdio>
int main(int argc, char**argv){
  auto db = velora::db::Database::create({QString::fromLocal8Bit(argv[1])});
  for (int i=2;i<argc;++i){ QFile f(QString::fromLocal8Bit(argv[i])); f.open(QIODevice::ReadOnly); QElapsedTimer t; t.start(); db->executeScript(QString::fromUtf8(f.readAll())); printf("%s %lld ms\n", argv[i], (long long)t.elapsed()); }
}
