/* The SQLCipher amalgamation, and the three functions of its OpenSSL provider
 * that run for every page it writes, done without OpenSSL 3's per-call work.
 *
 * Upstream looks AES-256-CBC up by name inside every EVP_CipherInit_ex (the
 * legacy EVP_aes_256_cbc() is fetched implicitly each time), fetches HMAC and
 * its digest by name for every page, and takes the page's fresh random IV
 * and reserve from RAND_bytes, whose provider dispatch, locks and fork check
 * cost as much as the HMAC of the page. On tmpfs those made up about half of
 * the cipher's share of a chunk store. Here the algorithms are fetched once,
 * and the random bytes come from a pool that RAND_bytes refills 4 KiB at a
 * time. The algorithms, their parameters and the bytes on disk stay exactly
 * SQLCipher 4's: only how OpenSSL is called changes. Key derivation, which
 * runs once per open, stays upstream's.
 *
 * The build adds one call of orvane_sqlcipher_tune_openssl right after
 * SQLCipher sets up its OpenSSL provider (see CMakeLists.txt); when a fetch
 * fails, upstream's functions stay. */
#include "sqlite3-tuned.c"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pthread.h>
#include <string.h>

static EVP_CIPHER *tuned_aes_256_cbc;
/* HMAC with its digest chosen and no key, copied for every page; indexed by
 * SQLCIPHER_HMAC_SHA1, _SHA256 and _SHA512. */
static EVP_MAC_CTX *tuned_hmac_by_algorithm[3];
static int tuned_ready;
static pthread_once_t tuned_once = PTHREAD_ONCE_INIT;

/* Random bytes are handed out in order and wiped once handed out. A forked
 * child starts with an empty pool, so it never repeats its parent's bytes,
 * and with a fresh lock, in case another of the parent's threads held it at
 * the fork. */
static pthread_mutex_t tuned_pool_lock = PTHREAD_MUTEX_INITIALIZER;
static unsigned char tuned_pool[4096];
static size_t tuned_pool_used = sizeof(tuned_pool);

static void tuned_pool_forget(void)
{
  OPENSSL_cleanse(tuned_pool, sizeof(tuned_pool));
  tuned_pool_used = sizeof(tuned_pool);
}

static void tuned_pool_after_fork(void)
{
  pthread_mutex_init(&tuned_pool_lock, NULL);
  tuned_pool_forget();
}

static void tuned_init(void)
{
  static const char *const digests[3] = {"SHA1", "SHA256", "SHA512"};
  EVP_MAC *hmac = EVP_MAC_fetch(NULL, "HMAC", NULL);
  int ok = hmac != NULL;
  int i;
  for (i = 0; ok && i < 3; i++) {
    OSSL_PARAM params[2];
    params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, (char *)digests[i], 0);
    params[1] = OSSL_PARAM_construct_end();
    tuned_hmac_by_algorithm[i] = EVP_MAC_CTX_new(hmac);
    ok = tuned_hmac_by_algorithm[i] != NULL && EVP_MAC_CTX_set_params(tuned_hmac_by_algorithm[i], params);
  }
  EVP_MAC_free(hmac); /* the contexts keep their own reference */
  tuned_aes_256_cbc = EVP_CIPHER_fetch(NULL, "AES-256-CBC", NULL);
  ok = ok && tuned_aes_256_cbc != NULL && pthread_atfork(NULL, NULL, tuned_pool_after_fork) == 0;
  tuned_ready = ok;
}

static int tuned_random(void *ctx, void *buffer, int length)
{
  size_t n = (size_t)length;
  (void)ctx;
  if (length < 0) return SQLITE_ERROR;
  if (n > sizeof(tuned_pool) / 4) return RAND_bytes((unsigned char *)buffer, length) == 1 ? SQLITE_OK : SQLITE_ERROR;
  pthread_mutex_lock(&tuned_pool_lock);
  if (sizeof(tuned_pool) - tuned_pool_used < n) {
    if (RAND_bytes(tuned_pool, (int)sizeof(tuned_pool)) != 1) {
      tuned_pool_forget();
      pthread_mutex_unlock(&tuned_pool_lock);
      return SQLITE_ERROR;
    }
    tuned_pool_used = 0;
  }
  memcpy(buffer, tuned_pool + tuned_pool_used, n);
  OPENSSL_cleanse(tuned_pool + tuned_pool_used, n);
  tuned_pool_used += n;
  pthread_mutex_unlock(&tuned_pool_lock);
  return SQLITE_OK;
}

static int tuned_hmac(void *ctx, int algorithm, unsigned char *hmac_key, int key_sz, unsigned char *in, int in_sz,
                      unsigned char *in2, int in2_sz, unsigned char *out)
{
  EVP_MAC_CTX *hctx;
  size_t outlen = 0;
  int ok;
  (void)ctx;
  if (in == NULL || algorithm < 0 || algorithm > 2) return SQLITE_ERROR;
  hctx = EVP_MAC_CTX_dup(tuned_hmac_by_algorithm[algorithm]);
  ok = hctx != NULL && EVP_MAC_init(hctx, hmac_key, (size_t)key_sz, NULL) && EVP_MAC_update(hctx, in, (size_t)in_sz) &&
       (in2 == NULL || EVP_MAC_update(hctx, in2, (size_t)in2_sz)) &&
       EVP_MAC_final(hctx, out, &outlen, EVP_MAC_CTX_get_mac_size(hctx));
  EVP_MAC_CTX_free(hctx);
  return ok ? SQLITE_OK : SQLITE_ERROR;
}

static int tuned_cipher(void *ctx, int mode, unsigned char *key, int key_sz, unsigned char *iv, unsigned char *in,
                        int in_sz, unsigned char *out)
{
  EVP_CIPHER_CTX *ectx = EVP_CIPHER_CTX_new();
  int updated = 0;
  int finished = 0;
  int ok;
  (void)ctx;
  (void)key_sz;
  ok = ectx != NULL && EVP_CipherInit_ex2(ectx, tuned_aes_256_cbc, key, iv, mode, NULL) &&
       EVP_CIPHER_CTX_set_padding(ectx, 0) && EVP_CipherUpdate(ectx, out, &updated, in, in_sz) &&
       EVP_CipherFinal_ex(ectx, out + updated, &finished) && updated + finished == in_sz;
  EVP_CIPHER_CTX_free(ectx);
  return ok ? SQLITE_OK : SQLITE_ERROR;
}

int orvane_sqlcipher_tune_openssl(sqlcipher_provider *p)
{
  pthread_once(&tuned_once, tuned_init);
  if (!tuned_ready) return SQLITE_OK;
  p->random = tuned_random;
  p->hmac = tuned_hmac;
  p->cipher = tuned_cipher;
  return SQLITE_OK;
}
